// The list of programs that offer dynamic data exchange: their applications,
// the server windows (instances) of each and the topics each instance
// offered, collected by one enumeration. Only names are collected; no
// conversation is held. On Linux the desktop has no such servers, so the
// enumeration source finds nothing unless a test puts one in.
#pragma once

#include <cstdint>

#include "values/text.h"

namespace zk::dde {

// Empties the tables and runs the enumeration source, which answers through
// acknowledge().
void enumerate();
// One answer of a server window: its application and one topic. Taken only
// while an enumeration runs and only from windows other than our own.
void acknowledge(uint32_t server_window, const Text& application, const Text& topic);

// The display names of every instance, each followed by CR LF.
Text server_list();
// Selects an instance by display name or an application by name.
void select(const Text& name);
// The topics of the selected instance (or of the selected application's
// first instance), each followed by CR LF.
Text topic_list();

// The enumeration source and the handle of our own main window. The
// default source finds nothing.
using Source = void (*)();
void set_source(Source source);
void set_own_window(uint32_t handle);

void reset();

}  // namespace zk::dde
