// Handlers of commands whose feature is not built yet. A command that
// carries a request id is answered at once with {"ok":false,"error":"not
// built in"}, so that no backend request or page promise waits for ever;
// the others do nothing. The feature that owns a command replaces its
// handler here when it lands, and with it this answer.
#include <string>

#include "wire/command_handlers_win.h"
#include "wire/reply_bodies.h"
#include "wire/transport_win.h"

namespace mirelo {

// page dialogs and permissions: PERMCHK, PERMREQ
void run_command(Engine*, PermissionRecord& rec) { send_not_built_in(rec.id); }

}  // namespace mirelo
