// cwmp_client: the unit's TR-069 client played for tests. It binds "/var/cwmpclient.chanl"
// under ONU_ROOT (mode 0600), sends one TR-069 record to the call manager's
// "/var/duziz.iridi" built from its options, and prints each record that comes back field by
// field (cwmp/record_text.h), records separated by an empty line.
//
//   cwmp_client --event 1                       line status: prints the answer
//   cwmp_client --event 2 --reset 0             line test with port 0's statistics reset
//   cwmp_client --event 2 --test-request 1 --select0 0 --select1 5
//   cwmp_client --listen 1 --timeout 5000       prints one unsolicited record
//
// Options: --event N (the record's event code; without it nothing is sent), --reset PORT
// (the reset flag of that port's block; repeatable), --test-request N, --test-kind N,
// --select0 N, --select1 N (line-test words), --word OFFSET=VALUE (any 32-bit word),
// --listen N (records to print after the answer), --timeout MS (wait per record, default
// 2000). Exit status 0 when every record came, 1 when one did not come in time, 2 for a bad
// command line or a socket that cannot be used.
#pragma once

namespace cwmp {

int clientMain(int argc, char** argv);

}  // namespace cwmp
