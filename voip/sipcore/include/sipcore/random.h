// Random numbers of the SIP layers: Via branches, tags, Call-IDs and every other
// generated identifier draw from here.
#pragma once

// A random non-negative number from the kernel's random source.
int sipc_random_get();
