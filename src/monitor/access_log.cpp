#include "monitor/access_log.h"

#include "monitor/file_modes.h"
#include "text/cp949.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace moxe::monitor {

namespace {

// Texts from the wire are CP949 of any bytes; the log is UTF-8, one word per field and one
// line per call. The usual text (printable ASCII, no blank) is used as it is, without a copy.
class Printable {
public:
    explicit Printable(std::string_view cp949) {
        const bool plain = !cp949.empty() && std::all_of(cp949.begin(), cp949.end(), [](char c) {
            return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
        });
        if (plain) {
            view_ = cp949;
            return;
        }
        copy_ = text::toUtf8(cp949);
        for (char& c : copy_) {
            if (c == ' ') {
                c = '_';
            } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                c = '?';
            }
        }
        view_ = copy_.empty() ? std::string_view("-") : std::string_view(copy_);
    }
    std::string_view view() const noexcept { return view_; }

private:
    std::string copy_;
    std::string_view view_;
};

// A reason in UTF-8 or ASCII (it may quote a database's message), kept to one line.
std::string oneLine(std::string_view utf8) {
    std::string s(utf8);
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return s;
}

} // namespace

AccessLog::AccessLog(const std::string& target, const LogFileOptions& options) {
    spdlog::sink_ptr sink;
    if (target == "stderr") {
        sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    } else {
        const std::filesystem::path path(target);
        if (path.has_parent_path()) {
            std::filesystem::create_directories(path.parent_path());
        }
        // Every file of the log, the current one and each made by a rotation, gets its mode
        // before its first line.
        const mode_t mode = privateFileMode(options.groupRead);
        spdlog::file_event_handlers events;
        events.before_open = [mode](const spdlog::filename_t& file) {
            preparePrivateFile(file, mode);
        };
        try {
            sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                target, options.maxBytes, options.files, false, events);
        } catch (const std::exception& e) {
            throw std::runtime_error("cannot open the log " + target + ": " + e.what());
        }
    }
    logger_ = std::make_shared<spdlog::logger>("moxe-monitor", std::move(sink));
    logger_->set_pattern("%Y-%m-%d %H:%M:%S.%f %v");
    logger_->flush_on(spdlog::level::warn);
    // Lines reach the file within a second without a write per call.
    spdlog::drop("moxe-monitor");
    spdlog::register_logger(logger_);
    spdlog::flush_every(std::chrono::seconds(1));
}

AccessLog::~AccessLog() {
    try {
        spdlog::drop("moxe-monitor");
        logger_->flush();
    } catch (...) {
    }
}

void AccessLog::call(const CallRecord& r) {
    try {
        const Printable user(r.userId), service(r.service), function(r.function),
            subject(r.subject), cert(r.cert);
        const std::string_view peer = r.peer.empty() ? "-" : r.peer;
        const std::string certField =
            r.cert.empty() ? std::string() : " cert=" + std::string(cert.view());
        if (r.detail.empty()) {
            logger_->info(
                "call peer={} user={} service={} function={} subject={} result={} time={}us{}",
                peer, user.view(), service.view(), function.view(), subject.view(), r.result,
                r.elapsed.count(), certField);
        } else {
            logger_->info(
                "call peer={} user={} service={} function={} subject={} result={} time={}us ({}){}",
                peer, user.view(), service.view(), function.view(), subject.view(), r.result,
                r.elapsed.count(), oneLine(r.detail), certField);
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
