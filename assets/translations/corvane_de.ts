<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>GlobalShortcuts</name>
    <message>
        <source>Show/Hide Corvane</source>
        <translation>Corvane ein-/ausblenden</translation>
    </message>
    <message>
        <source>Quit all selected apps</source>
        <translation>Alle ausgewählten Apps beenden</translation>
    </message>
    <message>
        <source>Force quit all selected apps</source>
        <translation>Alle ausgewählten Apps sofort beenden</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>the file could not be written</source>
        <translation>die Datei konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>there is no home directory to keep it in</source>
        <translation>es gibt kein Home-Verzeichnis, in dem sie liegen könnte</translation>
    </message>
    <message>
        <source>the settings file is too large (%1; the limit is %2)</source>
        <translation>die Einstellungsdatei ist zu groß (%1; die Grenze liegt bei %2)</translation>
    </message>
    <message>
        <source>the settings file is not valid and could not be copied aside</source>
        <translation>die Einstellungsdatei ist ungültig und konnte nicht beiseitekopiert werden</translation>
    </message>
    <message>
        <source>the settings file could not be read</source>
        <translation>die Einstellungsdatei konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>the settings are open for reading only</source>
        <translation>die Einstellungen sind nur zum Lesen geöffnet</translation>
    </message>
</context>
<context>
    <name>corvane</name>
    <message numerus="yes">
        <source>%lld</source>
        <translation>
            <numerusform>%n</numerusform>
            <numerusform>%n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>apps_running_count %lld</source>
        <translation>
            <numerusform>%n App läuft</numerusform>
            <numerusform>%n Apps laufen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld apps · %lld protected</source>
        <translation>
            <numerusform>%n App · %2 geschützt</numerusform>
            <numerusform>%n Apps · %2 geschützt</numerusform>
        </translation>
    </message>
    <message>
        <source>version_label %@</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Include Finder in app list</source>
        <translation>Dateimanager in der App-Liste zeigen</translation>
    </message>
    <message>
        <source>No system tray was found. Run “corvane” again, or press your shortcut, to open the list of apps.</source>
        <translation>Es wurde kein Infobereich gefunden. Starten Sie „corvane“ erneut oder drücken Sie Ihr Tastenkürzel, um die App-Liste zu öffnen.</translation>
    </message>
    <message numerus="yes">
        <source>apps_not_quit %lld %@</source>
        <translation>
            <numerusform>%n App wurde nicht beendet: %2</numerusform>
            <numerusform>%n Apps wurden nicht beendet: %2</numerusform>
        </translation>
    </message>
    <message>
        <source>Show Apps</source>
        <translation>Apps zeigen</translation>
    </message>
    <message numerus="yes">
        <source>auto_quit_notification %@ %lld</source>
        <translation>
            <numerusform>%1 wurde nach %n Minute Inaktivität beendet.</numerusform>
            <numerusform>%1 wurde nach %n Minuten Inaktivität beendet.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>corvane::AboutSettingsView</name>
    <message>
        <source>Corvane</source>
        <translation>Corvane</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Updates suchen…</translation>
    </message>
    <message>
        <source>Released under the %1 licence · github.com/corvane/corvane</source>
        <translation>Veröffentlicht unter der %1-Lizenz · github.com/corvane/corvane</translation>
    </message>
</context>
<context>
    <name>corvane::AddAppSheet</name>
    <message>
        <source>Add App</source>
        <translation>App hinzufügen</translation>
    </message>
    <message>
        <source>Add App to Never-Quit List</source>
        <translation>Nie-beenden-Liste ergänzen</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>No running apps found</source>
        <translation>Keine laufenden Apps gefunden</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Not listed, as apps without a desktop entry cannot be protected: %1</source>
        <translation>Nicht aufgeführt, da Apps ohne Desktop-Eintrag nicht geschützt werden können: %1</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Added</source>
        <translation>Hinzugefügt</translation>
    </message>
</context>
<context>
    <name>corvane::AppDelegate</name>
    <message>
        <source>About Corvane</source>
        <translation>Über Corvane</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Updates suchen…</translation>
    </message>
    <message>
        <source>Quit Corvane</source>
        <translation>Corvane beenden</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Lists the running applications and quits them from the system tray.</source>
        <translation>Listet die laufenden Anwendungen auf und beendet sie aus dem Infobereich.</translation>
    </message>
    <message>
        <source>Released under the %1 licence.</source>
        <translation>Veröffentlicht unter der %1-Lizenz.</translation>
    </message>
</context>
<context>
    <name>corvane::AppRowList</name>
    <message>
        <source>Running apps</source>
        <translation>Laufende Apps</translation>
    </message>
</context>
<context>
    <name>corvane::AppRowView</name>
    <message>
        <source>Force Quit</source>
        <translation>Sofort beenden</translation>
    </message>
    <message>
        <source>Process %1</source>
        <translation>Prozess %1</translation>
    </message>
    <message>
        <source>Protected</source>
        <translation>Geschützt</translation>
    </message>
    <message>
        <source>Not responding</source>
        <translation>Reagiert nicht</translation>
    </message>
    <message>
        <source>Quitting…</source>
        <translation>Wird beendet…</translation>
    </message>
    <message>
        <source>Still running</source>
        <translation>Läuft noch</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Force quit %1</source>
        <translation>%1 sofort beenden</translation>
    </message>
    <message>
        <source>Quit %1</source>
        <translation>%1 beenden</translation>
    </message>
    <message>
        <source>Select %1</source>
        <translation>%1 auswählen</translation>
    </message>
    <message>
        <source>protected</source>
        <translation>geschützt</translation>
    </message>
    <message>
        <source>CPU %1 %</source>
        <translation>CPU %1 %</translation>
    </message>
    <message>
        <source>memory %1</source>
        <translation>Speicher %1</translation>
    </message>
    <message>
        <source>selected</source>
        <translation>ausgewählt</translation>
    </message>
    <message>
        <source>not selected</source>
        <translation>nicht ausgewählt</translation>
    </message>
    <message>
        <source>Remove Protection</source>
        <translation>Schutz aufheben</translation>
    </message>
    <message>
        <source>Never Quit This App</source>
        <translation>Diese App nie beenden</translation>
    </message>
    <message>
        <source>Apps without a desktop entry cannot be protected</source>
        <translation>Apps ohne Desktop-Eintrag können nicht geschützt werden</translation>
    </message>
</context>
<context>
    <name>corvane::BackgroundGroupRowView</name>
    <message numerus="yes">
        <source>%1, %n background apps, %2</source>
        <translation>
            <numerusform>%1, %n Hintergrund-App, %2</numerusform>
            <numerusform>%1, %n Hintergrund-Apps, %2</numerusform>
        </translation>
    </message>
    <message>
        <source>expanded</source>
        <translation>aufgeklappt</translation>
    </message>
    <message>
        <source>collapsed</source>
        <translation>zugeklappt</translation>
    </message>
</context>
<context>
    <name>corvane::Confirmations</name>
    <message numerus="yes">
        <source>Do you want to force quit %n selected apps?</source>
        <translation>
            <numerusform>Möchten Sie %n ausgewählte App sofort beenden?</numerusform>
            <numerusform>Möchten Sie %n ausgewählte Apps sofort beenden?</numerusform>
        </translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>You will lose any unsaved changes in these apps.</source>
        <translation>Ungesicherte Änderungen in diesen Apps gehen verloren.</translation>
    </message>
    <message>
        <source>Force Quit All</source>
        <translation>Alle sofort beenden</translation>
    </message>
    <message>
        <source>Do you want to force &quot;%1&quot; to quit?</source>
        <translation>Möchten Sie „%1“ sofort beenden?</translation>
    </message>
    <message>
        <source>You will lose any unsaved changes.</source>
        <translation>Ungesicherte Änderungen gehen verloren.</translation>
    </message>
    <message>
        <source>Force Quit</source>
        <translation>Sofort beenden</translation>
    </message>
</context>
<context>
    <name>corvane::FeedFetcher</name>
    <message>
        <source>The update server sent Corvane to an address that is not secure (not HTTPS).</source>
        <translation>Der Update-Server hat Corvane an eine Adresse verwiesen, die nicht sicher ist (kein HTTPS).</translation>
    </message>
    <message>
        <source>The update server could not be reached: %1.</source>
        <translation>Der Update-Server war nicht erreichbar: %1.</translation>
    </message>
    <message numerus="yes">
        <source>The update server did not answer within %n seconds.</source>
        <translation>
            <numerusform>Der Update-Server hat nicht innerhalb von %n Sekunde geantwortet.</numerusform>
            <numerusform>Der Update-Server hat nicht innerhalb von %n Sekunden geantwortet.</numerusform>
        </translation>
    </message>
    <message>
        <source>The update server answered with an error (HTTP %1).</source>
        <translation>Der Update-Server hat mit einem Fehler geantwortet (HTTP %1).</translation>
    </message>
    <message>
        <source>The update server redirected Corvane too many times.</source>
        <translation>Der Update-Server hat Corvane zu oft umgeleitet.</translation>
    </message>
    <message>
        <source>The update server sent more than the %1 KiB an update feed may have.</source>
        <translation>Der Update-Server hat mehr als die %1 KiB gesendet, die ein Update-Feed haben darf.</translation>
    </message>
</context>
<context>
    <name>corvane::FeedUpdater</name>
    <message>
        <source>The update feed is malformed: %1.</source>
        <translation>Der Update-Feed ist fehlerhaft: %1.</translation>
    </message>
    <message>
        <source>This build&apos;s version, %1, cannot be compared with releases.</source>
        <translation>Die Version dieses Builds, %1, lässt sich nicht mit Veröffentlichungen vergleichen.</translation>
    </message>
</context>
<context>
    <name>corvane::GeneralSettingsView</name>
    <message>
        <source>Could not save the setting: %1</source>
        <translation>Die Einstellung konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>Startup</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Open Corvane at login</source>
        <translation>Corvane bei der Anmeldung öffnen</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Automatisch nach Updates suchen</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Töne</translation>
    </message>
    <message>
        <source>Play sound on quit</source>
        <translation>Beim Beenden einen Ton abspielen</translation>
    </message>
    <message>
        <source>Protection</source>
        <translation>Schutz</translation>
    </message>
    <message>
        <source>Never quit music apps</source>
        <translation>Musik-Apps nie beenden</translation>
    </message>
    <message>
        <source>Deselect apps by default</source>
        <translation>Apps anfangs nicht auswählen</translation>
    </message>
    <message>
        <source>Never-Quit List</source>
        <translation>Nie-beenden-Liste</translation>
    </message>
    <message>
        <source>Extras</source>
        <translation>Extras</translation>
    </message>
    <message>
        <source>View background apps</source>
        <translation>Hintergrund-Apps zeigen</translation>
    </message>
    <message>
        <source>Group background instances</source>
        <translation>Hintergrund-Instanzen gruppieren</translation>
    </message>
    <message>
        <source>The file manager often keeps running in the background to draw the desktop; it is left out of the list unless this is on.</source>
        <translation>Der Dateimanager läuft oft im Hintergrund weiter, um den Schreibtisch zu zeichnen; ohne diese Option bleibt er aus der Liste.</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>Anzeige</translation>
    </message>
    <message>
        <source>Name (A-Z)</source>
        <translation>Name (A–Z)</translation>
    </message>
    <message>
        <source>CPU Usage</source>
        <translation>CPU-Last</translation>
    </message>
    <message>
        <source>Memory Usage</source>
        <translation>Speicherbedarf</translation>
    </message>
    <message>
        <source>CPU Only</source>
        <translation>Nur CPU</translation>
    </message>
    <message>
        <source>Memory Only</source>
        <translation>Nur Speicher</translation>
    </message>
    <message>
        <source>Both</source>
        <translation>Beides</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Nichts</translation>
    </message>
    <message>
        <source>Sort by</source>
        <translation>Sortieren nach</translation>
    </message>
    <message>
        <source>Show resources</source>
        <translation>Ressourcen zeigen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Force</source>
        <translation>Sofort</translation>
    </message>
    <message>
        <source>Default quit mode</source>
        <translation>Art des Beendens</translation>
    </message>
    <message>
        <source>Auto Quit</source>
        <translation>Automatisch beenden</translation>
    </message>
    <message>
        <source>Auto-quit inactive apps</source>
        <translation>Inaktive Apps automatisch beenden</translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation>5 Minuten</translation>
    </message>
    <message>
        <source>10 minutes</source>
        <translation>10 Minuten</translation>
    </message>
    <message>
        <source>15 minutes</source>
        <translation>15 Minuten</translation>
    </message>
    <message>
        <source>30 minutes</source>
        <translation>30 Minuten</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 Stunde</translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation>2 Stunden</translation>
    </message>
    <message>
        <source>4 hours</source>
        <translation>4 Stunden</translation>
    </message>
    <message>
        <source>8 hours</source>
        <translation>8 Stunden</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Nach</translation>
    </message>
    <message>
        <source>Reset All Settings</source>
        <translation>Alle Einstellungen zurücksetzen</translation>
    </message>
    <message>
        <source>Reset all settings? This also empties the never-quit list.</source>
        <translation>Alle Einstellungen zurücksetzen? Dabei wird auch die Nie-beenden-Liste geleert.</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Fenster</translation>
    </message>
    <message>
        <source>Only through Corvane&apos;s extension does GNOME Shell show Corvane the windows of Wayland apps and open the list below the icon on a single click. To turn it on, run “%1”, then log out and back in.</source>
        <translation>Nur über Corvanes Erweiterung zeigt GNOME Shell Corvane die Fenster von Wayland-Apps und öffnet die Liste mit einem einzelnen Klick unter dem Symbol. Um sie einzuschalten, führen Sie „%1“ aus und melden Sie sich danach ab und wieder an.</translation>
    </message>
</context>
<context>
    <name>corvane::MenuPopoverView</name>
    <message>
        <source>Select all</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Apps</source>
        <translation>Apps</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Hintergrund</translation>
    </message>
    <message>
        <source>No apps found</source>
        <translation>Keine Apps gefunden</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>Suche leeren</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Corvane</source>
        <translation>Corvane</translation>
    </message>
    <message>
        <source>Could not save the setting: %1</source>
        <translation>Die Einstellung konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>this app</source>
        <translation>diese App</translation>
    </message>
    <message>
        <source>Alt: normal quit</source>
        <translation>Alt: normal beenden</translation>
    </message>
    <message>
        <source>Alt: force quit</source>
        <translation>Alt: sofort beenden</translation>
    </message>
</context>
<context>
    <name>corvane::NeverQuitListEditor</name>
    <message>
        <source>Protected Apps</source>
        <translation>Geschützte Apps</translation>
    </message>
    <message>
        <source>Add App</source>
        <translation>App hinzufügen</translation>
    </message>
    <message>
        <source>No apps in the never-quit list. Right-click an app in the menu to protect it, or use &quot;Add App&quot; above.</source>
        <translation>Keine Apps in der Nie-beenden-Liste. Klicken Sie im Menü mit der rechten Maustaste auf eine App, um sie zu schützen, oder nutzen Sie oben „App hinzufügen“.</translation>
    </message>
    <message>
        <source>Remove from never-quit list</source>
        <translation>Von der Nie-beenden-Liste entfernen</translation>
    </message>
</context>
<context>
    <name>corvane::QuitAllButton</name>
    <message>
        <source>Quit All</source>
        <translation>Alle beenden</translation>
    </message>
    <message>
        <source>Force Quit All</source>
        <translation>Alle sofort beenden</translation>
    </message>
</context>
<context>
    <name>corvane::SettingsView</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
</context>
<context>
    <name>corvane::ShortcutRecorder</name>
    <message>
        <source>Shortcut</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Clear shortcut</source>
        <translation>Tastenkürzel löschen</translation>
    </message>
    <message>
        <source>That key cannot be used in a shortcut.</source>
        <translation>Diese Taste kann nicht in einem Tastenkürzel verwendet werden.</translation>
    </message>
    <message>
        <source>Press the key together with Ctrl, Alt or Super.</source>
        <translation>Drücken Sie die Taste zusammen mit Strg, Alt oder Super.</translation>
    </message>
    <message>
        <source>Record Shortcut</source>
        <translation>Kürzel aufnehmen</translation>
    </message>
    <message>
        <source>Type shortcut…</source>
        <translation>Kürzel eingeben…</translation>
    </message>
    <message>
        <source>%1 is already used by another program. Choose another combination.</source>
        <translation>%1 wird bereits von einem anderen Programm verwendet. Wählen Sie eine andere Kombination.</translation>
    </message>
</context>
<context>
    <name>corvane::ShortcutsSettingsView</name>
    <message>
        <source>Global Shortcuts</source>
        <translation>Globale Tastenkürzel</translation>
    </message>
    <message>
        <source>Show/Hide Corvane:</source>
        <translation>Corvane ein-/ausblenden:</translation>
    </message>
    <message>
        <source>Quit all:</source>
        <translation>Alle beenden:</translation>
    </message>
    <message>
        <source>Force quit all:</source>
        <translation>Alle sofort beenden:</translation>
    </message>
    <message>
        <source>Shortcuts work from any application.</source>
        <translation>Die Tastenkürzel wirken in jeder Anwendung.</translation>
    </message>
</context>
<context>
    <name>corvane::UpdateDialogs</name>
    <message>
        <source>Updates come from the way Corvane was installed.</source>
        <translation>Updates kommen auf dem Weg, auf dem Corvane installiert wurde.</translation>
    </message>
    <message>
        <source>Checking for updates…</source>
        <translation>Suche nach Updates…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Corvane %1 is the newest version.</source>
        <translation>Corvane %1 ist die neueste Version.</translation>
    </message>
    <message>
        <source>Corvane %1 is available — you have %2.</source>
        <translation>Corvane %1 ist verfügbar – Sie haben %2.</translation>
    </message>
    <message>
        <source>Download…</source>
        <translation>Herunterladen…</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Corvane %1 is a development build, newer than the newest release (%2).</source>
        <translation>Corvane %1 ist ein Entwicklungsstand, neuer als die neueste Veröffentlichung (%2).</translation>
    </message>
    <message>
        <source>Corvane could not check for updates.</source>
        <translation>Corvane konnte nicht nach Updates suchen.</translation>
    </message>
    <message>
        <source>No browser could open the download page.</source>
        <translation>Kein Browser konnte die Download-Seite öffnen.</translation>
    </message>
    <message>
        <source>Your package manager or software centre keeps Corvane up to date.</source>
        <translation>Ihre Paketverwaltung oder Softwarezentrale hält Corvane aktuell.</translation>
    </message>
</context>
</TS>
