#pragma once
// The controller for the Emblaser laser cutter on Grbl 0.x firmware: moves in X and Y only, no
// settings written to the machine, the laser switched off after a stop, its own banner.

#include <string>

#include "feedwell/controllers/Grbl0.h"

class Emblaser : public Grbl0 {
 public:
  Emblaser() = default;

  std::string GetName() const override;
  Capabilities GetCapabilities() const override;
  std::string GetPostProcessorName() const override;
  void ApplyMachineProperties(const MachineProperties& properties) override;
  // The reset without reconnecting, then "M05".
  void EmergencyStop() override;
  // Z is ignored; the laser is switched off first.
  void MoveTo(const geVector3& target) override;
  void MoveToXY(const geVector2& target) override;
  MotionVerdict Jog(const geVector3& delta) override;

 protected:
  // Its own welcome line, which names the maker.
  GreetingTest Greeting() const override;
  // The reset after a halt, then "M05", as after an emergency stop.
  void ResetAfterHold() override;
};
