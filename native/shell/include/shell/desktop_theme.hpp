#pragma once

namespace kestrelin::shell {

// Whether the desktop asks for a dark appearance: the settings portal's colour scheme when a
// portal runs, else GTK's own setting. Any failure answers false (light).
bool desktop_prefers_dark();

}  // namespace kestrelin::shell
