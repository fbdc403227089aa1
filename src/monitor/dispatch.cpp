/*
 * Takes one decoded request through to its reply and fills an Outcome. A name with no service is a
 * system error (TPENOENT) with no fields. The request header is then checked for order, for a
 * program name equal to the service and for a known function. Next come the optional operator
 * check and the service's handler, and finally the reply size. A failure in any of these steps
 * goes through `fail`, which turns the outcome into a ServiceFailure carrying one INF012 text. The
 * outer catch-all is what lets `dispatch` keep its noexcept promise.
 */
#include "monitor/dispatch.h"

#include "monitor/messages.h"
#include "tmax/tmax.h"

namespace moxe::monitor {

namespace {

// The field ids are computed once, at static initialisation, and compared by value for every call.
const wire::FieldId kInf001 = wire::fieldId("INF001");
const wire::FieldId kInf002 = wire::fieldId("INF002");
const wire::FieldId kInf003 = wire::fieldId("INF003");
const wire::FieldId kInf012 = wire::fieldId("INF012");

// The first five puts must be INF002 #0..#2, INF003 #0, INF001 #0: the order in which every
// client writes the header.
bool headerInOrder(const wire::FieldBuffer& request) {
    const auto& e = request.entries();
    // A buffer with fewer than five puts cannot hold the header, so it fails the check.
    if (e.size() < 5) {
        return false;
    }
    return e[0].id == kInf002 && e[0].occurrence == 0 && e[1].id == kInf002 &&
           e[1].occurrence == 1 && e[2].id == kInf002 && e[2].occurrence == 2 &&
           e[3].id == kInf003 && e[3].occurrence == 0 && e[4].id == kInf001 && e[4].occurrence == 0;
}

// A failure reply: what the service put so far, with the failure text as the only INF012.
void fail(Outcome& out, const std::string& text) {
    // The buffer is rebuilt only when INF012 is already there. Every other entry is copied in its
    // original order, so the failure text appended below ends up as the only INF012.
    if (out.reply.count(kInf012) != 0) {
        wire::FieldBuffer kept;
        for (std::size_t i = 0; i < out.reply.entries().size(); ++i) {
            const auto& entry = out.reply.entries()[i];
            if (entry.id == kInf012) {
                continue;
            }
            // Each entry is copied according to its declared field type: Int32 fields through
            // `integer`, all others as text.
            if (wire::fieldType(entry.id) == wire::FieldType::Int32) {
                kept.putInt(entry.id, *out.reply.integer(entry.id, entry.occurrence));
            } else {
                kept.putText(entry.id, *out.reply.text(entry.id, entry.occurrence));
            }
        }
        out.reply = std::move(kept);
    }
    out.reply.putText(kInf012, text);
    // `error` stays 0 because a service failure reaches the client through INF012, not through a
    // system error code.
    out.status = wire::ReplyStatus::ServiceFailure;
    out.error = 0;
}

std::string headerText(const wire::FieldBuffer& request, wire::FieldId id, std::size_t nth) {
    // A missing field gives an empty string rather than an error.
    return std::string(request.text(id, nth).value_or(std::string_view{}));
}

} // namespace

void dispatch(const ServiceTable& services, wire::Request& request, const Worker& worker,
              std::size_t maxReplyBytes, Outcome& out) noexcept {
    // Every part of `out` is reset first, so nothing left from an earlier use of the same Outcome
    // leaks into this reply or into the log.
    out.status = wire::ReplyStatus::Success;
    out.error = 0;
    out.reply.clear();
    out.detail.clear();
    out.subject.clear();
    try {
        const wire::FieldBuffer& in = request.fields;
        // These are recorded before any check, so the access log has them even for calls that
        // fail.
        out.userId = headerText(in, kInf002, 0);
        out.function = headerText(in, kInf001, 0);
        const Service* service = services.find(request.service);
        if (service == nullptr) {
            out.status = wire::ReplyStatus::SystemError;
            out.error = TPENOENT;
            out.detail = "no such service";
            return;
        }
        if (!headerInOrder(in)) {
            out.detail = "bad request header";
            fail(out, messages::badHeader());
            return;
        }
        const std::string program = headerText(in, kInf003, 0);
        const std::string& function = out.function;
        if (program != request.service) {
            out.detail = "INF003 names another program";
            fail(out, messages::wrongProgram());
            return;
        }
        if (!service->hasFunction(function)) {
            out.detail = "unknown function";
            fail(out, messages::unknownFunction());
            return;
        }
        // The operator is taken from INF002 occurrences 0, 1 and 2, the same three puts that
        // `headerInOrder` requires first.
        Operator op{out.userId, headerText(in, kInf002, 1), headerText(in, kInf002, 2)};
        CallContext context(request.service, function, std::move(op), worker.state, worker.index,
                            out.reply, &out.subject);
        try {
            // The operator check sits inside the inner try, so an exception it throws is handled
            // like one from the service.
            if (const auto& check = services.operatorCheck(); check && !check(context)) {
                out.detail = "unknown operator";
                fail(out, messages::unknownOperator());
                return;
            }
            service->handler(context, in, out.reply);
        } catch (const ServiceFailure& failure) {
            out.detail = "service failure";
            fail(out, failure.text());
            return;
        } catch (const std::exception& e) {
            out.detail = std::string("service error: ") + e.what();
            fail(out, messages::serviceError());
            return;
        }
        // For example, with maxReplyBytes 1000 a reply whose encoded size is 995 gives 1003, which
        // exceeds the limit. The reply is cleared first so that only INF012 is sent.
        if (out.reply.encodedSize() + 8 > maxReplyBytes) { // 8: the reply's fixed part
            out.detail = "reply too large: " + std::to_string(out.reply.encodedSize()) + " bytes";
            out.reply.clear();
            fail(out, messages::replyTooLarge());
        }
    } catch (...) {
        // Even building a failure reply failed (memory): report a system error with no fields.
        out.reply.clear();
        // This is reached when even the failure reply could not be built. TPESYSTEM is reported
        // with no fields.
        out.status = wire::ReplyStatus::SystemError;
        out.error = TPESYSTEM;
        out.detail = "dispatch failed";
    }
}

} // namespace moxe::monitor
