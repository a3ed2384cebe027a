# The walk the screen-reader test hears (see e2e_orca.py): sourced by orca_session.sh once the
# window has the keyboard, the net field focused with its 0.00 selected.  Each step waits until
# Orca has finished speaking, so that its words stay with the step that caused them.
# The results follow half a second after the last key, later on a loaded machine.
step "type 100 and pause"; typ 100; quiet 4
step "Tab to the VAT at the first rate"; key Tab; quiet 1
step "Tab to the gross amount at the first rate"; key Tab; quiet 1
step "Tab to the VAT at the second rate"; key Tab; quiet 1
step "Tab to the gross amount at the second rate"; key Tab; quiet 1
step "Tab to the difference"; key Tab; quiet 1
step "Ctrl+Shift+C"; key ctrl+shift+c; quiet 1
step "Ctrl+T"; key ctrl+t; quiet 1.5
step "Tab to the left rate"; key Tab; quiet 1
step "Shift+Tab back to the presets"; key shift+Tab; quiet 1
step "Down to the next preset"; key Down; quiet 1
step "Tab to the left rate of that preset"; key Tab; quiet 1
step "type 100 into the left rate"; typ 100; quiet 1.5
step "Escape"; key Escape; quiet 1
