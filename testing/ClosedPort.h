#pragma once
// A TCP port on 127.0.0.1 that nobody listens on (one the system just gave out and took back).

unsigned short ClosedLoopbackPort();
