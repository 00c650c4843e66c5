<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>GlobalShortcuts</name>
    <message>
        <source>Show/Hide Corvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit all selected apps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Force quit all selected apps</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>the file could not be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is no home directory to keep it in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the settings file is too large (%1; the limit is %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the settings file is not valid and could not be copied aside</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the settings file could not be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the settings are open for reading only</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane</name>
    <message numerus="yes">
        <source>auto_quit_notification %@ %lld</source>
        <translation>
            <numerusform>%1 was quit after %n minute of inactivity.</numerusform>
            <numerusform>%1 was quit after %n minutes of inactivity.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>apps_not_quit %lld %@</source>
        <translation>
            <numerusform>%n app did not quit: %2</numerusform>
            <numerusform>%n apps did not quit: %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>apps_running_count %lld</source>
        <translation>
            <numerusform>%n app running</numerusform>
            <numerusform>%n apps running</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld apps · %lld protected</source>
        <translation>
            <numerusform>%n app · %2 protected</numerusform>
            <numerusform>%n apps · %2 protected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld</source>
        <translation>
            <numerusform>%n</numerusform>
            <numerusform>%n</numerusform>
        </translation>
    </message>
    <message>
        <source>version_label %@</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Include Finder in app list</source>
        <translation>Include the file manager in app list</translation>
    </message>
    <message>
        <source>No system tray was found. Run “corvane” again, or press your shortcut, to open the list of apps.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Apps</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::AboutSettingsView</name>
    <message>
        <source>Corvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Released under the %1 licence · github.com/corvane/corvane</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::AddAppSheet</name>
    <message>
        <source>Add App</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add App to Never-Quit List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No running apps found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not listed, as apps without a desktop entry cannot be protected: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::AppDelegate</name>
    <message>
        <source>About Corvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Corvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lists the running applications and quits them from the system tray.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Released under the %1 licence.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::AppRowList</name>
    <message>
        <source>Running apps</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::AppRowView</name>
    <message>
        <source>Force Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Process %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not responding</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quitting…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Still running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Force quit %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>protected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU %1 %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>memory %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove Protection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Never Quit This App</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apps without a desktop entry cannot be protected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::BackgroundGroupRowView</name>
    <message numerus="yes">
        <source>%1, %n background apps, %2</source>
        <translation>
            <numerusform>%1, %n background app, %2</numerusform>
            <numerusform>%1, %n background apps, %2</numerusform>
        </translation>
    </message>
    <message>
        <source>expanded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>collapsed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::Confirmations</name>
    <message numerus="yes">
        <source>Do you want to force quit %n selected apps?</source>
        <translation>
            <numerusform>Do you want to force quit %n selected apps?</numerusform>
            <numerusform>Do you want to force quit %n selected apps?</numerusform>
        </translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You will lose any unsaved changes in these apps.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Force Quit All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to force &quot;%1&quot; to quit?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You will lose any unsaved changes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Force Quit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::FeedFetcher</name>
    <message>
        <source>The update server sent Corvane to an address that is not secure (not HTTPS).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server could not be reached: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>The update server did not answer within %n seconds.</source>
        <translation>
            <numerusform>The update server did not answer within %n second.</numerusform>
            <numerusform>The update server did not answer within %n seconds.</numerusform>
        </translation>
    </message>
    <message>
        <source>The update server answered with an error (HTTP %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server redirected Corvane too many times.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server sent more than the %1 KiB an update feed may have.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::FeedUpdater</name>
    <message>
        <source>The update feed is malformed: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This build&apos;s version, %1, cannot be compared with releases.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::GeneralSettingsView</name>
    <message>
        <source>Could not save the setting: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Corvane at login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play sound on quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Never quit music apps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deselect apps by default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Never-Quit List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extras</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View background apps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group background instances</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file manager often keeps running in the background to draw the desktop; it is left out of the list unless this is on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name (A-Z)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU Usage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Memory Usage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Memory Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Both</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sort by</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show resources</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Force</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default quit mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto-quit inactive apps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>15 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>30 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>8 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset All Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset all settings? This also empties the never-quit list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Windows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only through Corvane&apos;s extension does GNOME Shell show Corvane the windows of Wayland apps and open the list below the icon on a single click. To turn it on, run “%1”, then log out and back in.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::MenuPopoverView</name>
    <message>
        <source>Select all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No apps found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save the setting: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt: normal quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt: force quit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::NeverQuitListEditor</name>
    <message>
        <source>Protected Apps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add App</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No apps in the never-quit list. Right-click an app in the menu to protect it, or use &quot;Add App&quot; above.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from never-quit list</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::QuitAllButton</name>
    <message>
        <source>Quit All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Force Quit All</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::SettingsView</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::ShortcutRecorder</name>
    <message>
        <source>Shortcut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear shortcut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That key cannot be used in a shortcut.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press the key together with Ctrl, Alt or Super.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Shortcut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type shortcut…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is already used by another program. Choose another combination.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::ShortcutsSettingsView</name>
    <message>
        <source>Global Shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show/Hide Corvane:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit all:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Force quit all:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shortcuts work from any application.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>corvane::UpdateDialogs</name>
    <message>
        <source>Updates come from the way Corvane was installed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking for updates…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane %1 is the newest version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane %1 is available — you have %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane %1 is a development build, newer than the newest release (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane could not check for updates.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No browser could open the download page.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your package manager or software centre keeps Corvane up to date.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
