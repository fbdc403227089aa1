#pragma once
// The service API of the service host: what a service sees of a call and how services are
// registered. A service is a handler of a request FIELD buffer that fills a reply FIELD
// buffer; it fails a call by throwing ServiceFailure with a CP949 text, which the client reads
// as INF012 together with whatever the reply buffer holds at that moment.
//
// The host checks the request header before any handler runs: INF002 occurrences 0..2 (user
// ID, display name, organisation code), then INF003 naming the service called, then INF001 a
// function the service has, in that order; then the operator check, if one is set. Handlers
// run on the host's worker threads, many at once; one worker runs one call at a time, so the
// per-worker state needs no lock.
#include "wire/field_buffer.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace moxe::monitor {

// Fails the call: `text` (CP949) goes to the client as INF012.
class ServiceFailure : public std::runtime_error {
public:
    explicit ServiceFailure(std::string cp949Text)
        : std::runtime_error(cp949Text), text_(std::move(cp949Text)) {}
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

// The operator that the request header names (INF002 occurrences 0, 1, 2), CP949.
struct Operator {
    std::string userId;
    std::string name;
    std::string orgCode;
};

// What a handler (and the operator check) knows of the call under way.
class CallContext {
public:
    CallContext(std::string service, std::string function, Operator op,
                std::shared_ptr<void> workerState, std::size_t workerIndex,
                wire::FieldBuffer& reply, std::string* subject = nullptr)
        : service_(std::move(service)), function_(std::move(function)), operator_(std::move(op)),
          workerState_(std::move(workerState)), workerIndex_(workerIndex), reply_(reply),
          subject_(subject) {}

    // The service called (the INF003 text) and the function code (INF001).
    const std::string& service() const noexcept { return service_; }
    const std::string& function() const noexcept { return function_; }
    const Operator& op() const noexcept { return operator_; }

    // The state that the worker-state factory made for the worker running this call, as the
    // type the factory made. Throws std::logic_error when no factory was set.
    template <class T> T& worker() const {
        if (!workerState_) {
            throw std::logic_error("no worker state");
        }
        return *static_cast<T*>(workerState_.get());
    }
    const std::shared_ptr<void>& workerState() const noexcept { return workerState_; }
    std::size_t workerIndex() const noexcept { return workerIndex_; }

    // The reply buffer (the handler's `reply` argument): delivered on success and on failure.
    wire::FieldBuffer& reply() noexcept { return reply_; }

    // Names what the call reads, for the access log (e.g. the survey key "20240105-3"), as
    // the request gave it; call it before anything can fail, so failed calls name it too.
    void noteSubject(std::string_view subject) {
        if (subject_ != nullptr) {
            subject_->assign(subject);
        }
    }

private:
    std::string service_;
    std::string function_;
    Operator operator_;
    std::shared_ptr<void> workerState_;
    std::size_t workerIndex_;
    wire::FieldBuffer& reply_;
    std::string* subject_;
};

using Handler =
    std::function<void(CallContext&, const wire::FieldBuffer& request, wire::FieldBuffer& reply)>;

// Decides whether the operator of a call may use the host; false fails the call with the
// host's "unknown operator" text, a ServiceFailure thrown here fails it with its own text.
using OperatorCheck = std::function<bool(CallContext&)>;

// Makes the state of one worker (e.g. its database session), once per worker thread, on that
// thread, before the worker takes its first call. An exception stops the host's start.
using WorkerStateFactory = std::function<std::shared_ptr<void>(std::size_t workerIndex)>;

struct Service {
    std::string name;
    std::vector<std::string> functions;
    Handler handler;

    bool hasFunction(std::string_view code) const noexcept;
};

// The services of a host, keyed by service name; filled before the host starts and only
// read afterwards.
class ServiceTable {
public:
    // Adds a service with the function codes it answers. Throws std::invalid_argument for a
    // name the protocol cannot carry, an empty function list or handler, or a name added
    // before.
    void add(std::string name, std::vector<std::string> functions, Handler handler);
    // The service of that name, or nullptr.
    const Service* find(std::string_view name) const noexcept;
    std::size_t size() const noexcept { return services_.size(); }

    // Unset: every operator is accepted.
    void setOperatorCheck(OperatorCheck check) { operatorCheck_ = std::move(check); }
    const OperatorCheck& operatorCheck() const noexcept { return operatorCheck_; }

    // Unset: workers have no state (CallContext::workerState() is empty).
    void setWorkerStateFactory(WorkerStateFactory factory) { workerFactory_ = std::move(factory); }
    const WorkerStateFactory& workerStateFactory() const noexcept { return workerFactory_; }

private:
    std::unordered_map<std::string, Service> services_;
    OperatorCheck operatorCheck_;
    WorkerStateFactory workerFactory_;
};

} // namespace moxe::monitor
