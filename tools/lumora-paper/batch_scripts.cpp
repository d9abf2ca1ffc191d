#include "batch_scripts.h"

namespace lumora::paper {

QByteArray standInBatch(const QString& name, const QString& action) {
    // The root folder is found as the client finds it: the last settings file
    // that names paths/root, else the state folder.
    static const char* const Script = R"SH(#!/bin/sh
# %1: stand-in that only notes "%2" in the client's root folder.
root=""
for conf in /etc/lumora/lumora.conf "${XDG_CONFIG_HOME:-$HOME/.config}/lumora/lumora.conf" "${LUMORA_CONFIG:-}"; do
  [ -n "$conf" ] && [ -r "$conf" ] || continue
  value=$(sed -n '/^\[paths\]/,/^\[/s/^root[[:space:]]*=[[:space:]]*//p' "$conf" | head -n 1 | sed 's/^"\(.*\)"$/\1/')
  [ -n "$value" ] && root=$value
done
[ -n "$root" ] || root="${XDG_STATE_HOME:-$HOME/.local/state}/lumora"
if [ -d "$root" ]; then
  printf '%s %s: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "%1" "%2" >>"$root/usb-guard.log"
fi
exit 0
)SH";
    return QString::fromUtf8(Script).arg(name, action).toUtf8();
}

} // namespace lumora::paper
