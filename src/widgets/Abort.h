#pragma once

namespace tulm::widgets {

// Thrown by an action that refuses to go on, after it has said why (or
// because the user said no). The application swallows it without a word,
// like a cancelled action.
struct Abort {};

} // namespace tulm::widgets
