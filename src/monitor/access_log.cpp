/*
 * Writes the host's log through spdlog. The constructor picks a stderr or file sink, builds a
 * logger named "moxe-monitor", registers it and starts a once-a-second flush. call() writes one
 * line per service call, with wire texts converted by printable(). info, warn and flush forward to
 * the logger and swallow any exception, so logging never fails the caller. The destructor
 * unregisters the logger and flushes it.
 */
#include "monitor/access_log.h"

#include "text/cp949.h"

#include <filesystem>
#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace moxe::monitor {

namespace {

// Texts from the wire are CP949 of any bytes; the log is UTF-8 and one line per call.
std::string printable(std::string_view cp949) {
    std::string s = text::toUtf8(cp949);
    for (char& c : s) {
        // This works byte-wise on UTF-8: the bytes of multi-byte characters are all 0x80 or above,
        // so only ASCII control bytes become '?'.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    // An empty value becomes "-", so the blank-separated columns of a call line keep their count.
    return s.empty() ? "-" : s;
}

} // namespace

AccessLog::AccessLog(const std::string& target) {
    spdlog::sink_ptr sink;
    if (target == "stderr") {
        sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    } else {
        const std::filesystem::path path(target);
        // The folders are created first; a bare file name has no parent and needs none.
        if (path.has_parent_path()) {
            std::filesystem::create_directories(path.parent_path());
        }
        try {
            // Passing false means the file is appended to rather than truncated.
            sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(target, false);
        } catch (const std::exception& e) {
            throw std::runtime_error("cannot open the log " + target + ": " + e.what());
        }
    }
    logger_ = std::make_shared<spdlog::logger>("moxe-monitor", std::move(sink));
    logger_->set_pattern("%Y-%m-%d %H:%M:%S.%f %v");
    // Warnings are flushed at once, while info lines wait for the periodic flush.
    logger_->flush_on(spdlog::level::warn);
    // Lines reach the file within a second without a write per call.
    spdlog::drop("moxe-monitor");
    spdlog::register_logger(logger_);
    spdlog::flush_every(std::chrono::seconds(1));
}

AccessLog::~AccessLog() {
    // A destructor must not throw, so every failure during cleanup is ignored.
    try {
        spdlog::drop("moxe-monitor");
        logger_->flush();
    } catch (...) {
    }
}

void AccessLog::call(std::string_view userId, std::string_view service, std::string_view status,
                     std::chrono::microseconds elapsed, std::string_view detail,
                     std::string_view subject) {
    try {
        // The cert suffix appears only for a non-empty subject, giving for example "call USER SVC
        // OK 532us cert=-". detail is inserted in parentheses without conversion.
        const std::string cert = subject.empty() ? std::string() : " cert=" + printable(subject);
        if (detail.empty()) {
            logger_->info("call {} {} {} {}us{}", printable(userId), printable(service), status,
                          elapsed.count(), cert);
        } else {
            logger_->info("call {} {} {} {}us ({}){}", printable(userId), printable(service),
                          status, elapsed.count(), detail, cert);
        }
    } catch (...) {
        // A log that cannot be written must not fail the call.
    }
}

void AccessLog::info(std::string_view message) {
    try {
        logger_->info("host {}", message);
    } catch (...) {
    }
}

void AccessLog::warn(std::string_view message) {
    try {
        logger_->warn("host warning: {}", message);
    } catch (...) {
    }
}

void AccessLog::flush() {
    try {
        logger_->flush();
    } catch (...) {
    }
}

} // namespace moxe::monitor
