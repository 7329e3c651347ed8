#include "city/MapWriter.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <type_traits>

#include "city/MapFields.h"

namespace pc {

namespace {

using Json = nlohmann::ordered_json;

// The shortest decimal that reads back to the same float, as a double. Going
// through the float's own shortest form keeps the file short (0.1f is written
// 0.1, not 0.10000000149011612); the check guards the rare decimal whose double
// would round to a different float.
double Num(float f) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), f);
  if (ec != std::errc()) return static_cast<double>(f);
  double d = 0.0;
  auto parsed = std::from_chars(buffer, end, d);
  if (parsed.ec != std::errc() || static_cast<float>(d) != f) return static_cast<double>(f);
  return d;
}

template <class T>
Json ToJson(const T& value);

// Writes the fields of one record into a JSON object, in the order of its field
// list (MapFields.h).
class FieldWriter {
 public:
  explicit FieldWriter(Json& obj) : mObj(obj) {}

  template <class T>
  void operator()(const char* key, T&& member) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, MapFormatField>)
      mObj[key] = CityMap::kFormat;
    else if constexpr (IsMapVersionField<V>::value)
      mObj[key] = member.version;
    else if constexpr (IsMapCountField<V>::value)
      mObj[key] = static_cast<int32_t>(member.list.size());
    else
      mObj[key] = ToJson(member);
  }

 private:
  Json& mObj;
};

template <class T>
Json ToJson(const T& value) {
  if constexpr (std::is_same_v<T, float>) {
    return Num(value);
  } else if constexpr (std::is_same_v<T, Vector3>) {
    return Json::array({Num(value.x), Num(value.y), Num(value.z)});
  } else if constexpr (std::is_same_v<T, Quaternion>) {
    return Json::array({Num(value.x), Num(value.y), Num(value.z), Num(value.w)});
  } else if constexpr (MapRecord<T>) {
    Json obj;
    VisitFields(value, FieldWriter(obj));
    return obj;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    return Json(value);
  } else {
    // A fixed array or a list: one entry each.
    Json out = Json::array();
    for (const auto& item : value) out.push_back(ToJson(item));
    return out;
  }
}

// Objects one member a line; a list of plain values (a point, a rotation) on
// one line; other lists one entry a line. Keeps the file short and its diffs
// readable. Plain values are written by the JSON library itself.
void Emit(const Json& j, int depth, std::string& out) {
  auto newline = [&](int d) {
    out += '\n';
    out.append(static_cast<size_t>(d), ' ');
  };
  if (j.is_object()) {
    bool small = j.size() <= 2;
    for (const auto& e : j) small = small && e.is_primitive();
    if (small) {
      out += j.dump();
      return;
    }
    if (j.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      out += Json(it.key()).dump();
      out += ": ";
      Emit(it.value(), depth + 1, out);
    }
    newline(depth);
    out += '}';
  } else if (j.is_array()) {
    bool plain = true;
    for (const auto& e : j) plain = plain && e.is_primitive();
    if (plain) {
      out += j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::strict);
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& e : j) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      Emit(e, depth + 1, out);
    }
    newline(depth);
    out += ']';
  } else {
    out += j.dump();
  }
}

}  // namespace

std::string MapWriter::ToText(const CityMap& map) {
  std::string out;
  Emit(ToJson(map), 0, out);
  out += '\n';
  return out;
}

MapWriteResult MapWriter::WriteFile(const CityMap& map, const std::filesystem::path& path) {
  std::string text = ToText(map);
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return {false, "cannot write " + temp.string()};
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) return {false, "cannot write " + temp.string()};
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return {false, "cannot replace " + path.string()};
  }
  return {true, {}};
}

}  // namespace pc
