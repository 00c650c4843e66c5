<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The display text of each localisation key that takes arguments. A key is its own source
     text; %1, %2 are its arguments in order. Messages with an integer argument have plural
     forms, chosen by the first integer. -->
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>corvane</name>
    <message numerus="yes">
        <source>auto_quit_notification %@ %lld</source>
        <translation>
            <numerusform>%1 was quit after %2 minute of inactivity.</numerusform>
            <numerusform>%1 was quit after %2 minutes of inactivity.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>apps_not_quit %lld %@</source>
        <translation>
            <numerusform>%1 app did not quit: %2</numerusform>
            <numerusform>%1 apps did not quit: %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>apps_running_count %lld</source>
        <translation>
            <numerusform>%1 app running</numerusform>
            <numerusform>%1 apps running</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld apps · %lld protected</source>
        <translation>
            <numerusform>%1 app · %2 protected</numerusform>
            <numerusform>%1 apps · %2 protected</numerusform>
        </translation>
    </message>
    <message>
        <source>%lld</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>version_label %@</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Include Finder in app list</source>
        <translation>Include the file manager in app list</translation>
    </message>
</context>
</TS>
