// vlrankd: the ranking server of the game, for a local network or a test.
//
//   vlrankd [--host H] [--port P] [--seed FILE] [--mode MODE] [--slow-ms N]
//
// Serves the ranking below "/arcade/varnolith/ranking/v028/" on H:P
// (127.0.0.1:8028 by default); point the game at it with
//   VARNOLITH_RANKING_URL=http://H:P/arcade/varnolith/ranking/v028/
// --seed loads runs written by "vlgen ranking FILE". MODE is one of normal,
// slow, silent, truncated, malformed, oversized, redirecting,
// redirectloop, http500, status1, storedorder (see tools/fixtures/RankServer.h). Runs are kept in memory only.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/fixtures/RankServer.h"

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 8028;
  vlfix::RankServer server;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--host" && v) host = argv[++i];
    else if (a == "--port" && v) port = std::atoi(argv[++i]);
    else if (a == "--slow-ms" && v) server.SlowMs = std::atoi(argv[++i]);
    else if (a == "--mode" && v) {
      vlfix::RankMode m;
      if (!vlfix::ParseRankMode(argv[++i], m)) {
        std::fprintf(stderr, "vlrankd: unknown mode %s\n", argv[i]);
        return 2;
      }
      server.Mode = m;
    } else if (a == "--seed" && v) {
      std::string why;
      if (!server.Store.LoadSeed(argv[++i], &why)) {
        std::fprintf(stderr, "vlrankd: %s\n", why.c_str());
        return 1;
      }
    } else {
      std::fprintf(stderr, "usage: vlrankd [--host H] [--port P] [--seed FILE] [--mode MODE] [--slow-ms N]\n");
      return 2;
    }
  }
  std::printf("vlrankd: serving http://%s:%d%s\n", host.c_str(), port, vlfix::RankBasePath);
  std::fflush(stdout);
  if (!server.Run(host, port)) {
    std::fprintf(stderr, "vlrankd: cannot listen on %s:%d\n", host.c_str(), port);
    return 1;
  }
  return 0;
}
