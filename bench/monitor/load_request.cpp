/*
 * Builds the fields of one call for the chosen service: three INF002 values, the service as INF003
 * and the function code as INF001, followed by the service's own fields. MOXET110P uses function
 * S02; every other service uses S01.
 */
#include "load_options.h"

#include <stdexcept>

namespace moxe::bench {

Request makeRequest(const LoadOptions& o) {
    Request r;
    r.function = o.service == "MOXET110P" ? "S02" : "S01";
    wire::FieldBuffer& f = r.fields;
    f.putText("INF002", "7059");
    f.putText("INF002", "\xB0\xA1\xB3\xAA\xB4\xD9"); // 가나다 in CP949
    f.putText("INF002", "DELM");
    f.putText("INF003", o.service);
    f.putText("INF001", r.function);
    if (o.service == "ROWS") {
        f.putInt("INT001", o.rows);
    } else if (o.service == "MOXET110P" || o.service == "MOXET250Q") {
        // Both services need a non-empty work date and a positive serial.
        if (o.workDate.empty() || o.serial <= 0) {
            throw std::invalid_argument(o.service + " needs --survey WORKDATE-SERIAL");
        }
        f.putText("STR001", o.workDate);
        f.putInt("INT002", o.serial);
    } else if (o.service == "MOXET100P") {
        f.putText("STR001", "0"); // by start date
        f.putText("STR002", o.from);
        f.putText("STR003", o.to);
        f.putText("STR004", "*");
    } else if (o.service != "ECHO") {
        throw std::invalid_argument("unknown service " + o.service);
    }
    return r;
}

} // namespace moxe::bench
