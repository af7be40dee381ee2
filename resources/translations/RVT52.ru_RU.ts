<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>LocaleName</name>
    <message>
        <source>Russian (RU)</source>
        <translation>Русский (RU)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>О приложении</source>
        <translation>О программе</translation>
    </message>
</context>
<context>
    <name>i18n</name>
    <message>
        <source>Требуется перезагрузка</source>
        <translation>Требуется перезапуск</translation>
    </message>
    <message>
        <source>Требуется перезапуск приложени. Перезапустить сейчас?</source>
        <translation>Требуется перезапуск приложения. Перезапустить сейчас?</translation>
    </message>
</context>
<context>
    <name>settings::Dialog</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Выберите локаль</source>
        <translation>Выберите язык</translation>
    </message>
    <message>
        <source>Использовать qss</source>
        <translation>Использовать таблицу стилей (QSS)</translation>
    </message>
</context>
</TS>
