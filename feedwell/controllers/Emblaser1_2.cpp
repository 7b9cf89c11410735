#include "feedwell/controllers/Emblaser1_2.h"

std::string Emblaser1_2::GetName() const { return "Emblaser 1.2"; }

ICNCController::Capabilities Emblaser1_2::GetCapabilities() const {
  Capabilities capabilities = Grbl1::GetCapabilities();
  capabilities.HomeIsWorkOriginXY = true;
  return capabilities;
}

void Emblaser1_2::EmergencyStop() { StopLaser(); }

void Emblaser1_2::ResetAfterHold() { ResetLaserAfterHold(); }

void Emblaser1_2::MoveTo(const geVector3& target) { LaserMoveToXY({target.x, target.y}); }

void Emblaser1_2::MoveToXY(const geVector2& target) { LaserMoveToXY(target); }

MotionVerdict Emblaser1_2::Jog(const geVector3& delta) { return LaserJogXY(delta); }

Grbl::GreetingTest Emblaser1_2::Greeting() const {
  return [](const std::string& reply) { return reply.find("Darkly") != std::string::npos; };
}
