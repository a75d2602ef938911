#pragma once

#include <optional>

// The requirement chosen with the radio buttons, numbered 1 to 3 as they are.
enum class Requirement {
  None,
  BestLength,   // 1: the least total length among the paths that reach the destination
  TracedRoute,  // 2: the route traced by the shorter-link rule
  BestTime,     // 3: the least total time among the paths that reach the destination
};

// The requirement numbered `number` (1, 2 or 3); none for any other number. Where a
// requirement comes in as a number (an option, a batch line), it is read by this, once.
inline std::optional<Requirement> RequirementNumbered(double number) {
  if (number == 1) return Requirement::BestLength;
  if (number == 2) return Requirement::TracedRoute;
  if (number == 3) return Requirement::BestTime;
  return std::nullopt;
}

// The number of `requirement`, as it is written out (0 for None).
inline int RequirementNumber(Requirement requirement) { return static_cast<int>(requirement); }
