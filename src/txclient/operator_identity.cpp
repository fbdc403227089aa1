/*
 * Holds one process-wide operator identity that stays default-constructed until
 * assignOperatorIdentity sets its three fields to fixed values. operatorIdentity returns a
 * reference to that shared object.
 */
#include "txclient/operator_identity.h"

#include "text/cp949.h"

namespace moxe::txclient {
namespace {
OperatorIdentity g_identity;
} // namespace

void assignOperatorIdentity() {
    g_identity.userId = "7059";
    g_identity.displayName = text::cp949("가나다");
    g_identity.orgCode = "DELM";
}

const OperatorIdentity& operatorIdentity() {
    return g_identity;
}

} // namespace moxe::txclient
