#include "feedwell/controllers/Emblaser.h"

std::string Emblaser::GetName() const { return "Emblaser"; }

ICNCController::Capabilities Emblaser::GetCapabilities() const {
  Capabilities capabilities = Grbl0::GetCapabilities();
  capabilities.HomeIsWorkOriginXY = true;
  return capabilities;
}

std::string Emblaser::GetPostProcessorName() const { return "DarklyLabs v2.5.pp"; }

void Emblaser::ApplyMachineProperties(const MachineProperties&) {}

void Emblaser::EmergencyStop() { StopLaser(); }

void Emblaser::ResetAfterHold() { ResetLaserAfterHold(); }

void Emblaser::MoveTo(const geVector3& target) { LaserMoveToXY({target.x, target.y}); }

void Emblaser::MoveToXY(const geVector2& target) { LaserMoveToXY(target); }

MotionVerdict Emblaser::Jog(const geVector3& delta) { return LaserJogXY(delta); }

Grbl::GreetingTest Emblaser::Greeting() const {
  return [](const std::string& reply) { return reply.find("Darkly Labs") != std::string::npos; };
}
