# cmake -DOUT=<file> -DFILES=<a;b;...> -P HashFiles.cmake
# Writes one SHA-256 line per input file.
set(text "")
foreach(f ${FILES})
  file(SHA256 "${f}" h)
  string(APPEND text "${h}\n")
endforeach()
file(WRITE "${OUT}" "${text}")
