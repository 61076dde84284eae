/*
 * Opens the help window at a topic, at its contents or at its search, always from the folder
 * HelpFolder() gives.
 */
#include "core/help.h"

#include "core/program_folders.h"
#include "platform/help_window.h"

namespace kestrel {

bool ShowHelpTopic(HelpTopic topic)
{
    return ShowHelp(HelpFolder(), HelpCommand::Context, int(topic));
}

bool ShowHelpContents()
{
    return ShowHelp(HelpFolder(), HelpCommand::Contents);
}

bool ShowHelpSearch()
{
    return ShowHelp(HelpFolder(), HelpCommand::Search);
}

} // namespace kestrel
