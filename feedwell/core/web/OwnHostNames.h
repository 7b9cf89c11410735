#pragma once
// Whether a request's Host field names this machine: a loopback name ("localhost" and its
// subdomains) or address (127.0.0.0/8, ::1), one of its own names on the network, or an address of
// one of its network interfaces, each with the server's port (a Host without a port means port 80).
// Its own names are the host name, its first label alone, that label with ".local" (the name that
// mDNS announces on the LAN), and the host's fully qualified name as the resolver gives it; a name
// may end with the dot of the root. Names are compared without regard to case; the interfaces are
// looked up at each call, so an address that came later counts too, and the fully qualified name
// at most once a minute, since the resolver may ask the network.

#include <string_view>

bool NamesThisMachine(std::string_view host, unsigned short port);
