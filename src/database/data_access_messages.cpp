/*
 * Shows data-access failures and the missing port data question in modal boxes over DialogOwner(),
 * and turns the button pressed into a MissingPortData answer.
 */
#include "database/data_access_messages.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/window_host.h"
#include "platform/modal.h"

namespace kestrel {

namespace {

MsgIcon iconOf(DataAccessFailure::Kind kind)
{
    switch (kind) {
    case DataAccessFailure::Kind::Warning:
        return MsgIcon::Exclamation;
    case DataAccessFailure::Kind::Information:
        return MsgIcon::Information;
    // Notice ends up here; Error does not, as ShowDataAccessFailure returns before asking for an
    // icon.
    default:
        return MsgIcon::None;
    }
}

} // namespace

void ShowDataAccessFailure(const DataAccessFailure& failure)
{
    // ReportError takes the routine and the text separately; the LogFailure call below is for the
    // other kinds.
    if (failure.kind == DataAccessFailure::Kind::Error) {
        ReportError(failure.routine, failure.text);
        return;
    }
    Modal::message(DialogOwner(), failure.text, iconOf(failure.kind));
    // Written as well as shown: the log is what a user sends when the
    // database will not open.
    LogFailure(failure);
}

MissingPortData AskMissingPortData(const QString& folder)
{
    switch (Modal::message(DialogOwner(), MissingDefPortsText(folder), MsgIcon::Exclamation,
                           MsgButtons::AbortRetryIgnore)) {
    case MsgResult::Retry:
        return MissingPortData::Retry;
    case MsgResult::Abort:
        return MissingPortData::Abort;
    // Any result but Retry or Abort counts as Ignore, so the new database is deleted only on an
    // explicit Abort.
    default:
        return MissingPortData::Ignore;
    }
}

} // namespace kestrel
