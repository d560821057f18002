#pragma once
// What the page offers the browser host: functions written in JavaScript
// (page_library.js) and linked into the WebAssembly module. The two waits
// give the browser back control until they end: the game's blocking loops
// stay as they are and are suspended and resumed around them.

#include <cstddef>
#include <cstdint>

extern "C" {

// Suspends the game for `ms` milliseconds (0: only long enough for the page
// to handle its events and draw), measured on the page's clock.
void vorx_page_sleep(double ms);
// Suspends the game until a key reaches the keyboard buffer; no timer runs.
void vorx_page_wait_key();
// Suspends the game for at most `ms` milliseconds, until a key reaches the
// keyboard buffer or vorx_page_wake is called, whichever comes first.
void vorx_page_wait_input(double ms);
// Ends a vorx_page_wait_input (or a key wait) under way: something it waits
// for has come.
void vorx_page_wake();
// The page's monotonic clock, in milliseconds.
double vorx_page_now();
// The picture changed: the page draws the screen at `pixels` on its next
// frame. The caret, when on, is drawn by the page on top of it.
void vorx_page_picture(const std::uint8_t* pixels, int caretOn, int caretRow, int caretColumn, int caretColour);
// The program's state for the page's test interface: "" while it runs,
// "program-end" or "waiting-for-key".
void vorx_page_ended(const char* how);
void vorx_page_console(const char* text, std::size_t length);
void vorx_page_bell();
}
