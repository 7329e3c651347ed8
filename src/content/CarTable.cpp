#include "content/CarTable.h"

namespace pc {

namespace {

// Prices and goals grow with the car's place in the garage; the driving figures
// of PlayerCars grow with them.
CarTableEntry Entry(int index, const char* name, const char* kind) {
  if (index == 0) return {name, kind, 0, 0, {}, {}};
  const int price = 1000 + 500 * (index - 1);
  return {name,
          kind,
          price,
          10 * index,
          "buyCar" + std::to_string(index + 1),
          "Get " + std::to_string(price) + " cash to unlock this car"};
}

}  // namespace

const std::vector<CarTableEntry>& CarTable::Entries() {
  static const std::vector<CarTableEntry> entries = {
      Entry(0, "PoliceCruiser", "Patrol saloon"),        Entry(1, "PoliceHatchback", "Community hatchback"),
      Entry(2, "PoliceEstate", "Dog-unit estate"),       Entry(3, "PoliceVan", "Response van"),
      Entry(4, "PolicePickup", "Rural pickup"),          Entry(5, "PoliceSUV", "Four-by-four"),
      Entry(6, "PoliceTrafficSaloon", "Traffic saloon"), Entry(7, "PoliceMuscle", "Muscle car"),
      Entry(8, "PoliceInterceptor", "Pursuit saloon"),   Entry(9, "PoliceSupercar", "Highway interceptor"),
  };
  return entries;
}

}  // namespace pc
