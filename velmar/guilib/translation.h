// The widget layer's translation lookup: once installed, every text the
// tool passes through stdext::translate is looked up in the toolkit's
// message catalogues (and shown as written when none is loaded).
#pragma once

namespace gui {

// Installs the lookup; call once at start-up, after the toolkit has started.
void install_translator();

}  // namespace gui
