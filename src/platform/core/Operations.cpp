/*
 * Keeps a process-wide table from type name to a finder and a set of named calls, and dispatches
 * text requests through it. Registration fills the table through Add. Invoke looks up the type,
 * then the operation, then runs the finder at that moment, so no component pointer is stored
 * between calls.
 */
#include "platform/core/Operations.h"

#include <algorithm>
#include <map>

namespace pc {

namespace {

struct TypeEntry {
  Operations::Finder finder;
  std::map<std::string, Operations::Call, std::less<>> calls;
};

// Built on first use, so registering from another file's static initialiser works. The transparent
// std::less<> lets a string_view be looked up without building a string.
std::map<std::string, TypeEntry, std::less<>>& Table() {
  static std::map<std::string, TypeEntry, std::less<>> table;
  return table;
}

}  // namespace

// The type's finder is replaced on each registration, and a repeated operation name replaces the
// earlier call.
void Operations::Add(const std::string& typeName, Finder finder, const std::string& operation, Call call) {
  TypeEntry& entry = Table()[typeName];
  entry.finder = std::move(finder);
  entry.calls[operation] = std::move(call);
}

Operations::Result Operations::Invoke(std::string_view typeName, std::string_view operation,
                                      const std::string& argument) {
  auto type = Table().find(typeName);
  if (type == Table().end()) return {false, "no operations are known for '" + std::string(typeName) + "'"};
  auto call = type->second.calls.find(operation);
  if (call == type->second.calls.end())
    return {false, "'" + std::string(typeName) + "' has no operation '" + std::string(operation) + "'"};
  Component* target = type->second.finder();
  if (!target) return {false, "no active '" + std::string(typeName) + "' in the running scenes"};
  call->second(*target, argument);
  return {true, {}};
}

bool Operations::Has(std::string_view typeName, std::string_view operation) {
  auto type = Table().find(typeName);
  return type != Table().end() && type->second.calls.count(operation) > 0;
}

std::vector<std::string> Operations::List() {
  std::vector<std::string> out;
  for (const auto& [type, entry] : Table())
    for (const auto& [op, call] : entry.calls) out.push_back(type + "." + op);
  // Map order is not enough once names are joined: type "A" precedes "A-B", yet "A-B.x" sorts
  // before "A.x".
  std::sort(out.begin(), out.end());
  return out;
}

Component* Operations::Find(std::string_view typeName) {
  auto type = Table().find(typeName);
  return type == Table().end() ? nullptr : type->second.finder();
}

}  // namespace pc
