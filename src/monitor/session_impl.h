#pragma once
// The definitions of Session<Stream>: included only where a session type is instantiated
// (session.cpp for plain TCP).
#include "monitor/session.h"
#include "tmax/tmax.h"

#include <asio/buffer.hpp>
#include <asio/post.hpp>

#include <exception>

namespace moxe::monitor {

template <class Stream>
Session<Stream>::Session(SessionContext& context, const Worker& worker, Stream stream)
    : context_(context), worker_(worker), limits_(context.limits()), stream_(std::move(stream)),
      peer_(stream_.peer()), timer_(stream_.get_executor()), in_(context.budget) {}

template <class Stream> void Session<Stream>::start() {
    asio::post(stream_.get_executor(), [self = self()] {
        // The stream's own preparation (a handshake) counts as the first frame.
        self->setDeadline(self->context_.config.frameTimeout);
        self->stream_.async_start([self](const asio::error_code& ec) {
            if (self->closed_) {
                return;
            }
            if (ec) {
                // A connection closed before its first byte (a reachability probe) is no
                // failure; anything else is logged once, with its reason.
                if (ec != asio::error::eof) {
                    self->context_.log.info("connection not established: " + ec.message() + " (" +
                                            self->peer_ + ")");
                }
                self->close();
                return;
            }
            self->begin();
        });
    });
}

template <class Stream> void Session<Stream>::begin() {
    markIdle();
    setDeadline(context_.config.idleTimeout);
    readMore();
}

template <class Stream> void Session<Stream>::refuse(std::int32_t error) {
    asio::post(stream_.get_executor(), [self = self(), error] {
        self->setDeadline(self->context_.config.callTimeout);
        self->stream_.async_start([self, error](const asio::error_code& ec) {
            if (self->closed_) {
                return;
            }
            if (ec) {
                self->close();
                return;
            }
            self->replyError(0, error);
        });
    });
}

template <class Stream> void Session<Stream>::requestStop() {
    asio::post(stream_.get_executor(), [self = self()] {
        self->stopping_ = true;
        if (!self->busy_ && self->in_.size() == 0) {
            self->close();
        }
    });
}

template <class Stream> void Session<Stream>::evictIfIdle() {
    asio::post(stream_.get_executor(), [self = self()] {
        if (!self->closed_ && !self->busy_ && self->in_.size() == 0) {
            self->context_.log.info("idle connection closed to admit a new one (" + self->peer_ +
                                    ")");
            self->close();
        }
    });
}

template <class Stream> void Session<Stream>::setDeadline(std::chrono::milliseconds after) {
    deadline_ = Clock::now() + after;
    // The one pending wait checks the deadline when it fires; only an earlier deadline needs
    // a new wait.
    if (!timerArmed_ || deadline_ < timer_.expiry()) {
        armTimer();
    }
}

template <class Stream> void Session<Stream>::armTimer() {
    timerArmed_ = true;
    const std::uint64_t generation = ++timerGeneration_;
    timer_.expires_at(deadline_);
    timer_.async_wait(
        [self = self(), generation](const asio::error_code& ec) { self->onTimer(ec, generation); });
}

template <class Stream>
void Session<Stream>::onTimer(const asio::error_code& ec, std::uint64_t generation) {
    if (ec || closed_ || generation != timerGeneration_) {
        return;
    }
    if (Clock::now() < deadline_) {
        armTimer();
        return;
    }
    timerArmed_ = false;
    const char* what = busy_             ? "connection timed out: reply not taken in time"
                       : in_.size() != 0 ? "connection timed out: frame not complete in time"
                                         : "idle connection closed";
    context_.log.info(std::string(what) + " (" + peer_ + ")");
    close();
}

// Reads what the stream has, into room that grows with the bytes that actually arrive.
template <class Stream> void Session<Stream>::readMore() {
    if (!in_.makeRoom(frameBytes_)) {
        context_.log.warn("receive budget spent: a frame of " + std::to_string(frameBytes_) +
                          " bytes refused (" + peer_ + ")");
        replyError(frameCallId_, TPELIMIT);
        return;
    }
    stream_.async_read_some(
        asio::buffer(in_.freeSpace(), in_.freeBytes()),
        [self = self()](const asio::error_code& ec, std::size_t n) { self->onRead(ec, n); });
}

template <class Stream> void Session<Stream>::onRead(const asio::error_code& ec, std::size_t n) {
    if (closed_) {
        return;
    }
    if (ec) {
        if (in_.size() != 0 && ec != asio::error::operation_aborted) {
            context_.log.info("connection lost in the middle of a frame (" + peer_ + ")");
        }
        close();
        return;
    }
    if (in_.size() == 0) {
        markBusy();
        setDeadline(context_.config.frameTimeout); // a frame has begun: it must arrive soon
    }
    in_.received(n);
    processFrames();
}

// Runs every complete frame received, one after the other, then waits for more bytes.
template <class Stream> void Session<Stream>::processFrames() {
    for (;;) {
        if (in_.size() < wire::kHeaderBytes) {
            if (in_.size() == 0 && stopping_) {
                close();
                return;
            }
            readMore();
            return;
        }
        wire::FrameHeader header;
        const auto headerError = wire::decodeHeader(in_.data(), limits_, header);
        if (headerError != wire::DecodeError::None) {
            protocolError(0, headerError == wire::DecodeError::TooLarge ? TPELIMIT : TPEPROTO,
                          wire::describe(headerError));
            return;
        }
        if (header.kind != wire::FrameKind::Request) {
            protocolError(header.callId, TPEPROTO, "a reply frame sent to the host");
            return;
        }
        const std::size_t total = wire::kHeaderBytes + header.bodyLength;
        if (in_.size() < total) {
            frameBytes_ = total; // within the frame limit, checked above
            frameCallId_ = header.callId;
            readMore();
            return;
        }
        frameBytes_ = 0;
        detail::Scratch& s = detail::scratch();
        const auto bodyError = wire::decodeRequestBody(
            in_.data().substr(wire::kHeaderBytes, header.bodyLength), limits_, s.request);
        in_.consume(total); // anything after the frame stays for the next one
        if (bodyError != wire::DecodeError::None) {
            protocolError(header.callId, TPEPROTO, wire::describe(bodyError));
            return;
        }
        if (!runCall(header.callId)) {
            return; // the reply is still going out, or the connection has ended
        }
    }
}

// Runs the decoded request of the worker's scratch and sends the reply. True when the
// connection can go on with the next frame at once.
template <class Stream> bool Session<Stream>::runCall(std::uint32_t callId) {
    detail::Scratch& s = detail::scratch();
    const auto started = Clock::now();
    dispatch(context_.services, s.request, worker_, limits_.maxFrameBytes, s.outcome);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    out_.clear();
    try {
        wire::encodeReply(callId, s.outcome.status, s.outcome.error, s.outcome.reply, out_);
    } catch (const std::exception&) {
        out_.clear();
        wire::encodeReply(callId, wire::ReplyStatus::SystemError, TPESYSTEM, {}, out_);
    }
    const bool goOn = write(false);
    // Logged once the reply is on its way, so that the log costs the caller no time.
    detail::logCall(context_.log, stream_.subject(), s.request, s.outcome, elapsed);
    return goOn;
}

// A frame that cannot be understood: the client learns why, then the connection ends, since
// the rest of the stream can no longer be trusted.
template <class Stream>
void Session<Stream>::protocolError(std::uint32_t callId, std::int32_t error,
                                    const std::string& why) {
    context_.log.warn("bad frame: " + why + " (" + peer_ + ")");
    replyError(callId, error);
}

template <class Stream> void Session<Stream>::replyError(std::uint32_t callId, std::int32_t error) {
    in_.release(); // nothing more is read: its room goes back at once
    out_.clear();
    wire::encodeReply(callId, wire::ReplyStatus::SystemError, error, {}, out_);
    write(true); // the connection ends with it
}

// Sends out_: at once when the stream takes it all (the usual case: no trip through the event
// loop), else the rest asynchronously. True when the reply is out and the connection goes on;
// false when onWritten will resume, or the connection has ended.
template <class Stream> bool Session<Stream>::write(bool closeAfter) {
    busy_ = true;
    markBusy();
    setDeadline(context_.config.callTimeout);
    asio::error_code ec;
    const std::size_t sent = stream_.try_write(asio::buffer(out_), ec);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
        busy_ = false;
        context_.log.info("client gone before its reply was sent (" + peer_ + ")");
        close();
        return false;
    }
    if (!ec && sent == out_.size()) {
        busy_ = false;
        return afterReply(closeAfter);
    }
    const std::size_t done = ec ? 0 : sent;
    stream_.async_write(asio::buffer(out_.data() + done, out_.size() - done),
                        [self = self(), closeAfter](const asio::error_code& e, std::size_t) {
                            self->onWritten(e, closeAfter);
                        });
    return false;
}

template <class Stream>
void Session<Stream>::onWritten(const asio::error_code& ec, bool closeAfter) {
    busy_ = false;
    if (closed_) {
        return;
    }
    if (ec) {
        context_.log.info("client gone before its reply was sent (" + peer_ + ")");
        close();
        return;
    }
    if (afterReply(closeAfter)) {
        processFrames();
    }
}

// After a reply went out: ends the connection when asked to, else sets the wait for the next
// frame. True when the connection goes on.
template <class Stream> bool Session<Stream>::afterReply(bool closeAfter) {
    constexpr std::size_t kKeepRoom = 64 * 1024;
    if (out_.capacity() > kKeepRoom) {
        std::string().swap(out_);
    }
    if (closeAfter || stopping_) {
        stream_.shutdown_send();
        close();
        return false;
    }
    if (in_.size() == 0) {
        markIdle();
        setDeadline(context_.config.idleTimeout);
    } else {
        setDeadline(context_.config.frameTimeout);
    }
    return true;
}

template <class Stream> void Session<Stream>::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    markBusy(); // never picked for eviction again
    stream_.close();
    timer_.cancel();
    in_.release();
    if (context_.ended) {
        context_.ended(*this);
    }
}

} // namespace moxe::monitor
