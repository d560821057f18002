/*
 * Compares the line's state with the last one told and turns a change into one line of text or,
 * once the host has given up, into an exception.
 */
#include "online/line_news.h"

#include <sstream>
#include <utility>

namespace vorx::online {

std::optional<std::string> LineNews::changed(Line now, const std::string& problem) {
    if (now == shown_) return std::nullopt;
    // Stored before the throw below, so a second GaveUp returns nothing.
    const Line was = std::exchange(shown_, now);
    if (now == Line::GaveUp) {
        std::ostringstream why;
        why << "no line to the server at " << where_ << " for " << reconnectForSeconds_ << " s";
        if (!problem.empty()) why << ": " << problem;
        throw OnlineGaveUp(why.str());
    }
    if (now == Line::Reconnecting) return "lost the server at " + where_ + ": reconnecting";
    // Going from Connecting to Connected is no news.
    if (now == Line::Connected && was == Line::Reconnecting) return "back on the server at " + where_;
    return std::nullopt;
}

void LineNews::error(const OnlineStatus& status, const std::string& reason) {
    if (!status.connected) throw OnlineError(reason);
}

}  // namespace vorx::online
