// SPDX-License-Identifier: MIT
// ibus-engine-morvane: the process ibus-daemon starts for the "morvane"
// engine (its component file names it, with --ibus). It opens the library,
// offers the engine on the daemon's bus and runs until the daemon goes.
#include <glib-unix.h>
#include <ibus.h>

#include <QString>

#include <csignal>
#include <cstring>

#include "enginelog.h"
#include "ibusengine.h"
#include "ibussettings.h"

namespace {

const char kComponentName[] = "org.freedesktop.IBus.Morvane";

void quit_on_disconnect(IBusBus *, gpointer) {
  ibus_quit();
}

// A session that ends sends SIGTERM: leave the loop, so that the user
// dictionary is written back.
gboolean quit_on_signal(gpointer) {
  ibus_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2 || std::strcmp(argv[1], "--ibus") != 0) {
    g_printerr("usage: %s --ibus\nStarted by ibus-daemon for the morvane engine.\n", argv[0]);
    return 2;
  }
  route_qt_log_to_engine_log();
  ibus_init();
  IBusBus *bus = ibus_bus_new();
  if (!ibus_bus_is_connected(bus)) {
    log_line(QStringLiteral("morvane: no connection to ibus-daemon"));
    return 1;
  }
  g_signal_connect(bus, "disconnected", G_CALLBACK(quit_on_disconnect), nullptr);
  g_unix_signal_add(SIGTERM, quit_on_signal, nullptr);
  g_unix_signal_add(SIGINT, quit_on_signal, nullptr);

  const QString settings_path = ibus_settings_path();
  start_morvane_engines(read_ibus_settings(settings_path),
                        QStringLiteral(MORVANE_IBUS_DICT_FROM_ENGINE));

  IBusFactory *factory = ibus_factory_new(ibus_bus_get_connection(bus));
  ibus_factory_add_engine(factory, "morvane", morvane_ibus_engine_get_type());
  if (ibus_bus_request_name(bus, kComponentName, 0) == 0) {
    log_line(QStringLiteral("morvane: the bus name %1 is taken").arg(kComponentName));
    return 1;
  }
  ibus_main();
  stop_morvane_engines();
  g_object_unref(factory);
  g_object_unref(bus);
  return 0;
}
