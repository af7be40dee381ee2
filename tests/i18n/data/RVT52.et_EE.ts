<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="et_EE">
<context>
    <name>LocaleName</name>
    <message>
        <source>Russian (RU)</source>
        <translation>Eesti (EE)</translation>
    </message>
</context>
</TS>
