# cmake -DOUT=<file.cpp> -DFILES=<a;b;...> -P ProgramFolderStamp.cmake
# Writes a C++ source defining kProgramFolderStamp: one SHA-256 over the
# files given (the libraries whose code writes the test program folders).
set(text "")
foreach(f ${FILES})
  file(SHA256 "${f}" h)
  string(APPEND text "${h}")
endforeach()
string(SHA256 stamp "${text}")
file(WRITE "${OUT}" "// Generated: the stamp of the code that writes the test program folders.\nextern const char* const kProgramFolderStamp;\nconst char* const kProgramFolderStamp = \"${stamp}\";\n")
