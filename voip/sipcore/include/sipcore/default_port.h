// The port of SIP over UDP and TCP where a URI, a Via or a transport names none.
#pragma once

constexpr int SIPC_DEFAULT_PORT = 5060;
// The same port as text, for the interfaces that take one as text.
constexpr char SIPC_DEFAULT_PORT_TEXT[] = "5060";
