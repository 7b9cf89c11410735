#pragma once
// The controller for the Emblaser 1.2 laser cutter on Grbl 1.1 firmware: moves in X and Y only,
// the laser switched off after a stop, its own banner. Unlike the first Emblaser it writes the
// machine settings as Grbl does.

#include <string>

#include "feedwell/controllers/Grbl1.h"

class Emblaser1_2 : public Grbl1 {
 public:
  Emblaser1_2() = default;

  std::string GetName() const override;
  Capabilities GetCapabilities() const override;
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
