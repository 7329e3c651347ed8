#pragma once

#include <cstdint>

namespace pc {

// The traffic system's four enumerations, stored as 32-bit signed integers in the
// scene data. TrafficLaneManager re-exports them as its own member types, so both
// `BlockageType::None` and `TrafficLaneManager::BlockageType::None` read the same;
// they live at namespace level because the lane records use them before the
// manager is declared.

// How a traffic vehicle reacts when the player crashes into it.
enum class ActionWhenHit : int32_t {
  NothingIgnoreCollisions = 0,
  StopBecomePhysical = 1,
  SmartAIDynamicallyRejoin = 2,
};

// What happens to a vehicle that is far from every monitored node (calculation mode 3).
enum class ActionWhenFar : int32_t {
  MoveInactiveUnderground = 0,
  DisableSceneObject = 1,
};

// Which of the manager's ticks runs a piece of work.
enum class UpdateModes : int32_t {
  PerFrame = 0,
  PerPhysicsStep = 1,
};

// Why the lane ahead of a vehicle is not free (None: it is free).
enum class BlockageType : int32_t {
  Player = 0,
  AI = 1,
  PlayerSiren = 2,
  None = 3,
};

// The blockage's name as the game spells it ("PlayerSiren"), for logs, dumps and the debug view.
constexpr const char* BlockageTypeName(BlockageType reason) {
  switch (reason) {
    case BlockageType::Player:
      return "Player";
    case BlockageType::AI:
      return "AI";
    case BlockageType::PlayerSiren:
      return "PlayerSiren";
    case BlockageType::None:
      return "None";
  }
  return "None";
}

}  // namespace pc
