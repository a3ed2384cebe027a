# The price list dialog's walk the screen-reader test hears (see e2e_orca.py): sourced by
# orca_session.sh once the calculator has the keyboard, the program started with a list whose
# third row has a price that cannot be read.  Each step waits until Orca has finished speaking.
step "focus the dialog"; xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Preisliste umrechnen$' | head -n 1)"; quiet 2
step "Down to the second column"; key Down; quiet 1.5
step "Down to the price column"; key Down; quiet 1.5
step "Tab to the first column's kind"; key Tab; quiet 1.5
step "Alt+H to what is kept"; key alt+h; quiet 1.5
step "Alt+A to the pairs"; key alt+a; quiet 1.5
step "type an unfinished pair"; key ctrl+a; typ "19/16,7/"; quiet 2
step "finish the pair"; typ 5; quiet 2
step "Alt+E to the endings"; key alt+e; quiet 1.5
step "Alt+V to the preview"; key alt+v; quiet 1.5
step "Down to the second row"; key Down; quiet 1.5
step "Down to the failed row"; key Down; quiet 1.5
step "Alt+U to save"; key alt+u; quiet 2
# Without a window manager nothing gives the dialog the keyboard back when the file dialog
# closes: the step does what a desktop's manager does.
step "Return takes the name offered"; key Return; sleep 1
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^Preisliste umrechnen$' | head -n 1)"; quiet 4
