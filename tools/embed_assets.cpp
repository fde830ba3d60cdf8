// qel_embed_assets <front-end folder> <out.cpp>: compiles every file of the front-end output
// folder into a C++ source defining qel::embedded_assets().
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "framework/assets/asset_embedder.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qel_embed_assets <front-end folder> <out.cpp>\n";
    return 2;
  }
  auto source = qel::framework::assets::generate_asset_source(argv[1]);
  if (!source) {
    std::cerr << "qel_embed_assets: " << source.error() << '\n';
    return 1;
  }
  // Written beside the target and renamed, so a failed run never leaves half a table.
  const std::filesystem::path out = argv[2];
  std::filesystem::path partial = out;
  partial += ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << source.value();
    if (!file.flush()) {
      std::cerr << "qel_embed_assets: cannot write " << partial << '\n';
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, out, ec);
  if (ec) {
    std::cerr << "qel_embed_assets: cannot write " << out << ": " << ec.message() << '\n';
    std::filesystem::remove(partial, ec);
    return 1;
  }
  return 0;
}
