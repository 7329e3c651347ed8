// citygen: lays out Patrol City and writes its baked map.
//   citygen --seed N --out assets/city.json

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <string>

#include "city/MapLoader.h"
#include "city/MapWriter.h"
#include "citygen/CityGenerator.h"

// Generates, validates, then writes. A map that fails validation does not reach the writer, and
// either failure ends with exit code 1 and a message on stderr.
int main(int argc, char** argv) {
  CLI::App app{"Lays out the city and bakes its traffic network, surfaces and placements into a map file."};
  uint64_t seed = pc::CityGenerator::kDefaultSeed;
  std::string out = "assets/city.json";
  app.add_option("--seed", seed,
                 "varies buildings, ramps, pickups and props; the same seed gives the same file");
  app.add_option("--out", out, "the map file to write");
  // The macro returns from main by itself for --help or a bad argument, so nothing is generated
  // then.
  CLI11_PARSE(app, argc, argv);

  pc::CityMap map = pc::CityGenerator::Generate(seed);
  std::string fault = pc::MapLoader::Validate(map);
  if (!fault.empty()) {
    std::cerr << "citygen: the city does not hold together: " << fault << "\n";
    return 1;
  }
  pc::MapWriteResult written = pc::MapWriter::WriteFile(map, out);
  if (!written.ok) {
    std::cerr << "citygen: " << written.error << "\n";
    return 1;
  }
  // The summary counts roads and lanes of the first traffic entry, which must therefore exist.
  size_t lanes = 0;
  for (const auto& road : map.TrafficData[0].RoadData) lanes += road.Lanes.size();
  std::cout << "citygen: wrote " << out << " (seed " << seed << ": " << map.TrafficData[0].RoadData.size()
            << " roads, " << lanes << " lanes, " << map.surfaces.size() << " surfaces, "
            << map.buildings.size() << " buildings)\n";
  return 0;
}
