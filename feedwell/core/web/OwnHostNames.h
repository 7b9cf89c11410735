#pragma once
// Whether a request's Host field names this machine: a loopback name ("localhost" and its
// subdomains) or address (127.0.0.0/8, ::1), the host name, or an address of one of its network
// interfaces, each with the server's port (a Host without a port means port 80). Names are
// compared without regard to case; the interfaces are looked up at each call, so an address that
// came later counts too.

#include <string_view>

bool NamesThisMachine(std::string_view host, unsigned short port);
