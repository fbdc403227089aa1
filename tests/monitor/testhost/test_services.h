#pragma once
// Small services for tests and benchmarks of the host and the client library:
//  ECHO   replies with every request field in put order (integers stay integers);
//  FAIL   puts STR101 "partial", then fails with INF012 "테스트 실패";
//  SLEEP  sleeps INT001 milliseconds (at most 60000), then echoes;
//  ROWS   replies INT100 = n rows (n from INT001, at most 1,000,000) of k fields (k from
//         INT002, 1 to 12, default 4): field 101 + j of row i is INT i * 100 + j for even j,
//         STR "행 <i>-<j>" (CP949) for odd j;
//  WORKER replies INT101 the worker's index and INT102 the calls this worker has served.
// Every service answers the function codes "S01" and "S02".
#include "monitor/service.h"

#include <string>
#include <vector>

namespace moxe::test {

void addTestServices(monitor::ServiceTable& services);

// With a non-empty list, only these user IDs pass the operator check.
void restrictOperators(monitor::ServiceTable& services, std::vector<std::string> userIds);

} // namespace moxe::test
