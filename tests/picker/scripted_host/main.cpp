// moxe-screens-host: the service host core with the three survey services answered from
// scripts instead of a database, for the window tests that need replies no real survey gives
// (an announced row count that the rows do not match, a topic over 100 bytes, huge counts,
// a text that is no number where a number belongs).
//
// Each call appends one line to <root>/var/requests.log: the service name, then each request
// field in put order as NAME=value, separated by tabs (texts in UTF-8). The reply comes from
// <root>/var/script/<SERVICE>.txt (UTF-8), one field a line: "NAME value" puts the value
// (an integer for INT fields, the rest of the line as text otherwise, where \n and \r stand
// for line breaks), "FAIL text" fails the call with that text as INF012 (fields put before it
// still travel), and "REPEAT n" puts the lines after it n times, with {i} in their values
// standing for the round (0 .. n-1). Without a script the call fails with "no script".
#include "monitor/run.h"
#include "platform/root.h"
#include "text/cp949.h"
#include "wire/field_buffer.h"

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A text value of the script: \n and \r stand for LF and CR.
std::string unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() &&
            (value[i + 1] == 'n' || value[i + 1] == 'r')) {
            out += value[++i] == 'n' ? '\n' : '\r';
        } else {
            out += value[i];
        }
    }
    return out;
}

using moxe::monitor::CallContext;
using moxe::monitor::ServiceFailure;
using moxe::wire::FieldBuffer;

void logRequest(const std::string& service, const FieldBuffer& request) {
    static std::mutex mutex;
    std::string line = service;
    for (const auto& entry : request.entries()) {
        line += '\t';
        line += moxe::wire::fieldName(entry.id);
        line += '=';
        if (moxe::wire::fieldType(entry.id) == moxe::wire::FieldType::Int32)
            line += std::to_string(*request.integer(entry.id, entry.occurrence));
        else
            line += moxe::text::toUtf8(*request.text(entry.id, entry.occurrence));
    }
    const std::lock_guard lock(mutex);
    std::ofstream out(moxe::platform::systemRoot() / "var" / "requests.log", std::ios::app);
    out << line << '\n';
}

// Puts one script line's field, or fails the call for a FAIL line.
void putLine(const std::string& line, const std::string& round, FieldBuffer& reply) {
    const std::size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    for (std::size_t at; (at = value.find("{i}")) != std::string::npos;)
        value.replace(at, 3, round);
    if (name == "FAIL")
        throw ServiceFailure(moxe::text::fromUtf8(value));
    const auto id = moxe::wire::fieldId(name);
    if (moxe::wire::fieldType(id) == moxe::wire::FieldType::Int32)
        reply.putInt(id, static_cast<std::int32_t>(std::stol(value)));
    else
        reply.putText(id, moxe::text::fromUtf8(unescape(value)));
}

void answer(const std::string& service, const FieldBuffer& request, FieldBuffer& reply) {
    logRequest(service, request);
    std::ifstream script(moxe::platform::systemRoot() / "var" / "script" / (service + ".txt"));
    if (!script)
        throw ServiceFailure("no script");
    std::vector<std::string> lines;
    for (std::string line; std::getline(script, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("REPEAT ", 0) == 0) {
            const long rounds = std::stol(lines[i].substr(7));
            for (long round = 0; round < rounds; ++round)
                for (std::size_t j = i + 1; j < lines.size(); ++j)
                    putLine(lines[j], std::to_string(round), reply);
            return;
        }
        putLine(lines[i], "", reply);
    }
}

} // namespace

int main(int argc, char** argv) {
    return moxe::monitor::runMain(
        argc, argv, "moxe-screens-host",
        [](moxe::monitor::ServiceTable& services, const moxe::monitor::Config&) {
            for (const char* name : {"MOXET100P", "MOXET110P", "MOXET250Q"}) {
                services.add(name, {"S01", "S02"},
                             [service = std::string(name)](CallContext&, const FieldBuffer& request,
                                                           FieldBuffer& reply) {
                                 answer(service, request, reply);
                             });
            }
        });
}
