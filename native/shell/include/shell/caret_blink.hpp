#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace kestrelin::shell {

// Keeps the web view's caret to the desktop's blink timeout, as GTK's own text fields are: after
// that many seconds without a key, a click or the focus coming back, the caret stops blinking and
// stays shown. The engine reads the desktop's blink switch and blink time but not the timeout, so
// a focused field would otherwise draw a frame at every blink for as long as it has the focus. On
// a desktop that turns blinking off the caret is shown and still throughout. The engine keeps a
// caret that stops in whatever state it was; `restart` asks the page to start its caret again
// (shown) once it blinks no more. While a screen reader runs the caret blinks as the engine has
// it: the page's restart moves the focus for a moment, which a screen reader would announce.
// Event-loop thread only; lives as long as the view.
void follow_caret_blink_timeout(WebKitWebView* view, std::function<void()> restart);

}  // namespace kestrelin::shell
