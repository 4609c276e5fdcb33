<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>quorvi::Preferences</name>
    <message numerus="yes">
        <source>%n scrobble(s) waiting to be sent</source>
        <translation>
            <numerusform>%n scrobble waiting to be sent</numerusform>
            <numerusform>%n scrobbles waiting to be sent</numerusform>
        </translation>
    </message>
</context>
</TS>
