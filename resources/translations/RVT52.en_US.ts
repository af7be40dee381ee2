<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>Communication</name>
    <message>
        <source>нет подключения</source>
        <translation>no connection</translation>
    </message>
    <message>
        <source>подключено</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>ошибка</source>
        <translation>error</translation>
    </message>
    <message>
        <source>ок</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>неизвестное исключение</source>
        <translation>unknown exception</translation>
    </message>
    <message>
        <source>недопустимая функция</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>недопустимый адрес данных</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>недопустимое значение данных</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>отказ устройства</source>
        <translation>device failure</translation>
    </message>
    <message>
        <source>запрос принят, выполняется</source>
        <translation>acknowledged, in progress</translation>
    </message>
    <message>
        <source>устройство занято</source>
        <translation>device busy</translation>
    </message>
    <message>
        <source>запрос не может быть выполнен</source>
        <translation>negative acknowledge</translation>
    </message>
    <message>
        <source>ошибка чётности памяти</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>путь через шлюз недоступен</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>устройство за шлюзом не отвечает</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <source>ошибка CRC</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>неверные данные в ответе</source>
        <translation>invalid data in the response</translation>
    </message>
    <message>
        <source>недопустимый код исключения</source>
        <translation>invalid exception code</translation>
    </message>
    <message>
        <source>неизвестный код исключения</source>
        <translation>unknown exception code</translation>
    </message>
    <message>
        <source>слишком много данных</source>
        <translation>too much data</translation>
    </message>
    <message>
        <source>ответ от другого устройства</source>
        <translation>response from another device</translation>
    </message>
    <message>
        <source>нет ответа (тайм-аут)</source>
        <translation>no response (time-out)</translation>
    </message>
    <message>
        <source>соединение отклонено</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>порт не найден</source>
        <translation>port not found</translation>
    </message>
    <message>
        <source>нет доступа к порту</source>
        <translation>port access denied</translation>
    </message>
    <message>
        <source>порт занят</source>
        <translation>port busy</translation>
    </message>
    <message>
        <source>ошибка ввода-вывода (адаптер отключён?)</source>
        <translation>input/output error (adapter unplugged?)</translation>
    </message>
    <message>
        <source>устройство отключено</source>
        <translation>device disconnected</translation>
    </message>
    <message>
        <source>соединение закрыто</source>
        <translation>connection closed</translation>
    </message>
    <message>
        <source>соединение сброшено</source>
        <translation>connection reset</translation>
    </message>
    <message>
        <source>соединение разорвано</source>
        <translation>connection broken</translation>
    </message>
    <message>
        <source>узел недоступен</source>
        <translation>host unreachable</translation>
    </message>
    <message>
        <source>сеть недоступна</source>
        <translation>network unreachable</translation>
    </message>
    <message>
        <source>недопустимые параметры связи</source>
        <translation>invalid link parameters</translation>
    </message>
    <message>
        <source>узел не найден</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>соединение прервано</source>
        <translation>connection aborted</translation>
    </message>
    <message>
        <source>адрес недоступен</source>
        <translation>address not available</translation>
    </message>
    <message>
        <source>исключение %1: %2</source>
        <translation>exception %1: %2</translation>
    </message>
    <message>
        <source>%1, код %2</source>
        <translation>%1, code %2</translation>
    </message>
    <message>
        <source>ответ приходит позже тайм-аута — увеличьте время ожидания ответа</source>
        <translation>the answer comes after the time-out — increase the response time-out</translation>
    </message>
    <message>
        <source>ответ приходит позже тайм-аута (≈ %1 мс) — увеличьте время ожидания ответа</source>
        <translation>the answer comes after the time-out (≈ %1 ms) — increase the response time-out</translation>
    </message>
    <message>
        <source>адрес %1 не отвечает — проверьте адрес устройства, скорость и чётность</source>
        <translation>address %1 does not answer — check the device&apos;s address, baud rate and parity</translation>
    </message>
    <message>
        <source>адрес %1 не отвечает — проверьте адрес устройства</source>
        <translation>address %1 does not answer — check the device&apos;s address</translation>
    </message>
    <message>
        <source>нет доступа к %1</source>
        <translation>no access to %1</translation>
    </message>
    <message>
        <source>нет доступа к %1: порт принадлежит группе %2, а этот сеанс начат до вступления в неё — войдите заново</source>
        <translation>no access to %1: the port belongs to the group %2, and this session began before you joined it — log in again</translation>
    </message>
    <message>
        <source>нет доступа к %1: порт принадлежит группе %2 — выполните sudo usermod -aG %2 $USER и войдите заново</source>
        <translation>no access to %1: the port belongs to the group %2 — run sudo usermod -aG %2 $USER and log in again</translation>
    </message>
    <message>
        <source>нет доступа к %1: права %2 (владелец %3, группа %4) не пускают к порту — обратитесь к администратору</source>
        <translation>no access to %1: its permissions %2 (owner %3, group %4) let nobody else in — ask your administrator</translation>
    </message>
    <message>
        <source>порт занят другой программой (%1)</source>
        <translation>the port is held by another program (%1)</translation>
    </message>
    <message>
        <source>порт занят другой программой (%1): %2, PID %3</source>
        <translation>the port is held by another program (%1): %2, PID %3</translation>
    </message>
    <message>
        <source>адрес TCP не указан</source>
        <translation>no TCP address given</translation>
    </message>
    <message>
        <source>последовательный порт не указан</source>
        <translation>no serial port given</translation>
    </message>
    <message>
        <source>скорость %1 недопустима</source>
        <translation>baud rate %1 is not usable</translation>
    </message>
    <message>
        <source>чётность недопустима</source>
        <translation>the parity is not usable</translation>
    </message>
    <message>
        <source>адрес устройства %1 не принят для %2</source>
        <translation>slave address %1 is not accepted for %2</translation>
    </message>
    <message>
        <source>адрес устройства %1 недопустим для %2: допустимы адреса от %3 до %4</source>
        <translation>slave address %1 is not valid for %2: use %3 to %4</translation>
    </message>
    <message>
        <source>недопустимый IPv4-адрес</source>
        <translation>invalid IPv4 address</translation>
    </message>
    <message>
        <source>%1 не поддерживает режим RS-485: связь идёт без него, направление переключает сам адаптер</source>
        <translation>%1 does not support RS-485 mode: the link works without it, the adapter switches the direction itself</translation>
    </message>
    <message>
        <source>устройство не ответило на подключение</source>
        <translation>the device did not take the connection</translation>
    </message>
    <message>
        <source>недопустимый код исключения %1</source>
        <translation>invalid exception code %1</translation>
    </message>
    <message>
        <source>устройство не ответило на подключение за %1 мс</source>
        <translation>the device did not take the connection within %1 ms</translation>
    </message>
    <message>
        <source>ответ искажён — проверьте скорость и чётность</source>
        <translation>the answer is garbled — check the baud rate and parity</translation>
    </message>
</context>
<context>
    <name>LocaleName</name>
    <message>
        <source>Russian (RU)</source>
        <translation>English (US)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Main window</source>
        <translation>Main window</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About RVT52</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>О Qt</source>
        <translation>About Qt</translation>
    </message>
    <message>
        <source>Калибровочные параметры...</source>
        <translation>Calibration parameters...</translation>
    </message>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Сервис</source>
        <translation>&amp;Service</translation>
    </message>
    <message>
        <source>&amp;Инструменты</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>&amp;Справка</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Сеть</source>
        <translation>Mains</translation>
    </message>
    <message>
        <source>Фаза A</source>
        <translation type="vanished">Phase A</translation>
    </message>
    <message>
        <source>Фаза B</source>
        <translation type="vanished">Phase B</translation>
    </message>
    <message>
        <source>Фаза C</source>
        <translation type="vanished">Phase C</translation>
    </message>
    <message>
        <source>Мощность</source>
        <translation type="vanished">Power</translation>
    </message>
    <message>
        <source>Дискретные сигналы</source>
        <translation>Discrete signals</translation>
    </message>
    <message>
        <source>J2</source>
        <translation>J2</translation>
    </message>
    <message>
        <source>J3</source>
        <translation>J3</translation>
    </message>
    <message>
        <source>J4</source>
        <translation>J4</translation>
    </message>
    <message>
        <source>Дискретный выход 1</source>
        <translation>Discrete output 1</translation>
    </message>
    <message>
        <source>Дискретный выход 2</source>
        <translation>Discrete output 2</translation>
    </message>
    <message>
        <source>Чередование фаз</source>
        <translation>Phase sequence</translation>
    </message>
    <message>
        <source>Определено достоверно</source>
        <translation>Reliably detected</translation>
    </message>
    <message>
        <source>Прямое</source>
        <translation>Direct</translation>
    </message>
    <message>
        <source>Дополнительные каналы</source>
        <translation>Additional channels</translation>
    </message>
    <message>
        <source>Устройство</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Код изделия</source>
        <translation type="vanished">Product code</translation>
    </message>
    <message>
        <source>Версия протокола</source>
        <translation type="vanished">Protocol version</translation>
    </message>
    <message>
        <source>Версия ПО</source>
        <translation type="vanished">Software version</translation>
    </message>
    <message>
        <source>Управление</source>
        <translation>Control</translation>
    </message>
    <message>
        <source>Код нажатой клавиши</source>
        <translation type="vanished">Pressed key code</translation>
    </message>
    <message>
        <source>Код транзакции</source>
        <translation type="vanished">Transaction code</translation>
    </message>
    <message>
        <source>Реле 1</source>
        <translation>Relay 1</translation>
    </message>
    <message>
        <source>Реле 2</source>
        <translation>Relay 2</translation>
    </message>
    <message>
        <source>Cоединение</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>О приложении</source>
        <translation>About RVT52</translation>
    </message>
    <message>
        <source>&lt;b&gt;Версия&lt;/b&gt;: %2</source>
        <translation>&lt;b&gt;Version&lt;/b&gt;: %2</translation>
    </message>
    <message>
        <source>Закрыть программу?</source>
        <translation>Close the program?</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Фаза A&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Phase A&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Фаза B&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Phase B&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Фаза C&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Phase C&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;U&lt;span style=&quot; font-style:italic;&quot;&gt;,&lt;/span&gt;&lt;span style=&quot; font-weight:400;&quot;&gt; В&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;U&lt;span style=&quot; font-style:italic;&quot;&gt;,&lt;/span&gt;&lt;span style=&quot; font-weight:400;&quot;&gt; V&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;_______&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="vanished">&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;_______&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;______&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="vanished">&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;______&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;I&lt;span style=&quot; font-style:italic;&quot;&gt;,&lt;/span&gt;&lt;span style=&quot; font-weight:400;&quot;&gt; А&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;I&lt;span style=&quot; font-style:italic;&quot;&gt;,&lt;/span&gt;&lt;span style=&quot; font-weight:400;&quot;&gt; A&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-style:italic;&quot;&gt;⨍,&lt;/span&gt;&lt;span style=&quot; font-weight:400;&quot;&gt; Гц&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-style:italic;&quot;&gt;⨍,&lt;/span&gt;&lt;span style=&quot; font-weight:400;&quot;&gt; Hz&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Мощность&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Power&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;P&lt;span style=&quot; font-size:16pt; vertical-align:sub;&quot;&gt;а&lt;/span&gt;, &lt;span style=&quot; font-weight:400;&quot;&gt;кВт&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;P&lt;span style=&quot; font-size:16pt; vertical-align:sub;&quot;&gt;a&lt;/span&gt;, &lt;span style=&quot; font-weight:400;&quot;&gt;kW&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;P&lt;span style=&quot; font-size:16pt; vertical-align:sub;&quot;&gt;п&lt;/span&gt;, &lt;span style=&quot; font-weight:400;&quot;&gt;кВт&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="vanished">&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;P&lt;span style=&quot; font-size:16pt; vertical-align:sub;&quot;&gt;s&lt;/span&gt;, &lt;span style=&quot; font-weight:400;&quot;&gt;kW&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;P&lt;span style=&quot; font-size:16pt; vertical-align:sub;&quot;&gt;р&lt;/span&gt;, &lt;span style=&quot; font-weight:400;&quot;&gt;кВт&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="vanished">&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;P&lt;span style=&quot; font-size:16pt; vertical-align:sub;&quot;&gt;r&lt;/span&gt;, &lt;span style=&quot; font-weight:400;&quot;&gt;kW&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Код изделия&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Product code&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Версия протокола&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Protocol version&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Версия ПО&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Software version&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Код нажатой клавиши&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Pressed key code&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Код транзакции&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Transaction code&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Настройки связи не приняты: исправьте их.</source>
        <translation>The communication settings were refused: correct them.</translation>
    </message>
    <message>
        <source>Настройки не сохранены</source>
        <translation>Settings not saved</translation>
    </message>
    <message>
        <source>Не удаётся записать файл настроек %1. Изменения действуют до закрытия программы.</source>
        <translation>The settings file %1 cannot be written. Changes last until the program is closed.</translation>
    </message>
    <message>
        <source>Графики</source>
        <translation>Trends</translation>
    </message>
    <message>
        <source>Напряжения, токи, частота и мощности за последний час</source>
        <translation>Voltages, currents, frequency and powers over the last hour</translation>
    </message>
    <message>
        <source>Начать запись...</source>
        <translation>Start recording...</translation>
    </message>
    <message>
        <source>Записывать каждый принятый блок данных строкой в файл CSV</source>
        <translation>Write every received data block as a row to a CSV file</translation>
    </message>
    <message>
        <source>Остановить запись</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>Отчёт...</source>
        <translation>Report...</translation>
    </message>
    <message>
        <source>Сохранить сервисный отчёт в PDF или HTML</source>
        <translation>Save a service report as PDF or HTML</translation>
    </message>
    <message>
        <source>Начать запись</source>
        <translation type="vanished">Start recording</translation>
    </message>
    <message>
        <source>Файлы CSV (*.csv)</source>
        <translation type="vanished">CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>Не удалось начать запись в %1: %2</source>
        <translation>Could not start recording to %1: %2</translation>
    </message>
    <message>
        <source>Запись: %1, строк: %2</source>
        <translation>Recording: %1, rows: %2</translation>
    </message>
    <message>
        <source>Документ PDF (*.pdf)</source>
        <translation>PDF document (*.pdf)</translation>
    </message>
    <message>
        <source>Страница HTML (*.html)</source>
        <translation>HTML page (*.html)</translation>
    </message>
    <message>
        <source>Отчёт</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>выберите файл .pdf или .html</source>
        <translation>choose a .pdf or .html file</translation>
    </message>
    <message>
        <source>Отчёт сохранён: %1</source>
        <translation>Report saved: %1</translation>
    </message>
    <message>
        <source>Монитор обмена</source>
        <translation>Traffic monitor</translation>
    </message>
    <message>
        <source>Отчёт не сохранён в %1: %2</source>
        <translation>The report was not saved to %1: %2</translation>
    </message>
    <message>
        <source>%1
Регистр %2, единица: %3</source>
        <translation>%1
Register %2, unit: %3</translation>
    </message>
    <message>
        <source>%1
Регистр %2, десятичное число</source>
        <translation>%1
Register %2, decimal number</translation>
    </message>
    <message>
        <source>%1
Регистр %2: старший байт — основной номер версии, младший — дополнительный</source>
        <translation>%1
Register %2: high byte the major version, low byte the minor</translation>
    </message>
    <message>
        <source>%1
Регистр %2, шестнадцатеричный код</source>
        <translation>%1
Register %2, hexadecimal code</translation>
    </message>
    <message>
        <source>%1
Регистр %2, бит %3: зелёный — 1, серый — 0</source>
        <translation>%1
Register %2, bit %3: green 1, grey 0</translation>
    </message>
    <message>
        <source>Реле %1
Регистр %2, бит %3: отмечено — устройство сообщает, что реле включено. Щелчок посылает команду со следующим обменом.</source>
        <translation>Relay %1
Register %2, bit %3: checked when the device reports the relay on. A click sends the command with the next exchange.</translation>
    </message>
    <message>
        <source>&lt;b&gt;Сборка&lt;/b&gt;: %1</source>
        <translation>&lt;b&gt;Build&lt;/b&gt;: %1</translation>
    </message>
    <message>
        <source>неизвестна (собрано не из репозитория git)</source>
        <translation>unknown (not built from a git checkout)</translation>
    </message>
    <message>
        <source>&lt;b&gt;Qt&lt;/b&gt;: %1</source>
        <translation>&lt;b&gt;Qt&lt;/b&gt;: %1</translation>
    </message>
    <message>
        <source>&lt;b&gt;libmodbus&lt;/b&gt;: %1</source>
        <translation>&lt;b&gt;libmodbus&lt;/b&gt;: %1</translation>
    </message>
    <message>
        <source>&lt;b&gt;Файл настроек&lt;/b&gt;: %1</source>
        <translation>&lt;b&gt;Settings file&lt;/b&gt;: %1</translation>
    </message>
    <message>
        <source>Сохранить диагностику...</source>
        <translation>Save diagnostics...</translation>
    </message>
    <message>
        <source>Сохранить в один файл .zip то, что нужно поддержке: версии, настройки, связь, обмен, журнал, порты. Файл никуда не отправляется.</source>
        <translation>Save what support needs in one .zip file: versions, settings, link, traffic, log, ports. The file is not sent anywhere.</translation>
    </message>
    <message>
        <source>%1, адрес %2</source>
        <translation>%1, address %2</translation>
    </message>
    <message>
        <source>Сохранить диагностику</source>
        <translation>Save diagnostics</translation>
    </message>
    <message>
        <source>Архив ZIP (*.zip)</source>
        <translation>ZIP archive (*.zip)</translation>
    </message>
    <message>
        <source>Диагностика сохранена: %1</source>
        <translation>Diagnostics saved: %1</translation>
    </message>
    <message>
        <source>Диагностика не сохранена в %1: %2</source>
        <translation>Diagnostics not saved to %1: %2</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;P&lt;span style=&quot; font-size:16pt; vertical-align:sub;&quot;&gt;п&lt;/span&gt;, &lt;span style=&quot; font-weight:400;&quot;&gt;кВ·А&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;S, &lt;span style=&quot; font-weight:400;&quot;&gt;kVA&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;P&lt;span style=&quot; font-size:16pt; vertical-align:sub;&quot;&gt;р&lt;/span&gt;, &lt;span style=&quot; font-weight:400;&quot;&gt;квар&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Q, &lt;span style=&quot; font-weight:400;&quot;&gt;kvar&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Мастер калибровки...</source>
        <translation>Calibration wizard...</translation>
    </message>
    <message>
        <source>Калибровка по эталону: измерить, предложить, записать, проверить и сохранить протокол.</source>
        <translation>Calibrate against a reference: measure, propose, write, verify and keep a protocol.</translation>
    </message>
</context>
<context>
    <name>SystemError</name>
    <message>
        <source>нет такого файла или папки</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>нет прав доступа</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>операция не разрешена</source>
        <translation>operation not permitted</translation>
    </message>
    <message>
        <source>на диске нет места</source>
        <translation>no space left on the disk</translation>
    </message>
    <message>
        <source>превышена дисковая квота</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>файловая система только для чтения</source>
        <translation>read-only file system</translation>
    </message>
    <message>
        <source>это папка, а не файл</source>
        <translation>is a folder, not a file</translation>
    </message>
    <message>
        <source>часть пути не является папкой</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>файл уже существует</source>
        <translation>the file already exists</translation>
    </message>
    <message>
        <source>слишком длинное имя файла</source>
        <translation>file name too long</translation>
    </message>
    <message>
        <source>открыто слишком много файлов</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>файл слишком велик</source>
        <translation>file too large</translation>
    </message>
    <message>
        <source>ошибка ввода-вывода</source>
        <translation>input/output error</translation>
    </message>
    <message>
        <source>канал закрыт с другой стороны</source>
        <translation>the other end closed the pipe</translation>
    </message>
    <message>
        <source>ресурс занят</source>
        <translation>resource busy</translation>
    </message>
    <message>
        <source>файл занят</source>
        <translation>file busy</translation>
    </message>
    <message>
        <source>устройство отключено</source>
        <translation>device disconnected</translation>
    </message>
    <message>
        <source>недопустимый аргумент</source>
        <translation>invalid argument</translation>
    </message>
    <message>
        <source>системная ошибка %1</source>
        <translation>system error %1</translation>
    </message>
    <message>
        <source>слишком много символических ссылок</source>
        <translation>too many symbolic links</translation>
    </message>
</context>
<context>
    <name>UNITS</name>
    <message>
        <source>А</source>
        <translation>A</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>кВт</source>
        <translation>kW</translation>
    </message>
    <message>
        <source>В</source>
        <translation>V</translation>
    </message>
    <message>
        <source>Гц</source>
        <translation>Hz</translation>
    </message>
    <message>
        <source>кВ·А</source>
        <translation>kVA</translation>
    </message>
    <message>
        <source>квар</source>
        <translation>kvar</translation>
    </message>
</context>
<context>
    <name>cli::Adjust</name>
    <message>
        <source>калибровка не начата</source>
        <translation>calibration not started</translation>
    </message>
    <message>
        <source>Измерение, %1 с…</source>
        <translation>Measuring, %1 s…</translation>
    </message>
    <message>
        <source>Запись и проверка…</source>
        <translation>Writing and verifying…</translation>
    </message>
    <message>
        <source>Последняя ошибка обмена: %1.</source>
        <translation>Last exchange error: %1.</translation>
    </message>
    <message>
        <source>Канал</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Эталон</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>Измерено</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>Ошибка, %</source>
        <translation>Error, %</translation>
    </message>
    <message>
        <source>Было</source>
        <translation>Old</translation>
    </message>
    <message>
        <source>Станет</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Ожидаемый остаток, %</source>
        <translation>Expected residual, %</translation>
    </message>
    <message>
        <source>Остаток, %</source>
        <translation>Residual, %</translation>
    </message>
    <message>
        <source>Итог</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>в допуске</source>
        <translation type="vanished">within tolerance</translation>
    </message>
    <message>
        <source>вне допуска</source>
        <translation type="vanished">beyond tolerance</translation>
    </message>
    <message>
        <source>не отвечает</source>
        <translation type="vanished">not responding</translation>
    </message>
    <message>
        <source>Резервная копия: %1</source>
        <translation>Backup: %1</translation>
    </message>
    <message>
        <source>Протокол: %1</source>
        <translation>Protocol: %1</translation>
    </message>
    <message>
        <source>Вернуть прежние значения: rvt52-cli calibration write %1</source>
        <translation>To restore the previous values: rvt52-cli calibration write %1</translation>
    </message>
</context>
<context>
    <name>cli::Link</name>
    <message>
        <source>нет ответа</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>нет подключения к %1: %2</source>
        <translation>no connection to %1: %2</translation>
    </message>
    <message>
        <source>устройство не ответило</source>
        <translation>the device did not answer</translation>
    </message>
    <message>
        <source>обмен отменён: связь потеряна</source>
        <translation>exchange cancelled: the link was lost</translation>
    </message>
    <message>
        <source>обмен не удался: %1</source>
        <translation>exchange failed: %1</translation>
    </message>
    <message>
        <source>ответ на чтение калибровочных параметров не соответствует запросу</source>
        <translation>the answer to the calibration read does not match the request</translation>
    </message>
</context>
<context>
    <name>cli::OptionParser</name>
    <message>
        <source>Modbus TCP: узел и порт.</source>
        <translation type="vanished">Modbus TCP: host and port.</translation>
    </message>
    <message>
        <source>Modbus RTU: последовательный порт.</source>
        <translation>Modbus RTU: serial port.</translation>
    </message>
    <message>
        <source>Адрес устройства, 1-255.</source>
        <translation type="vanished">Device address, 1-255.</translation>
    </message>
    <message>
        <source>calibration read: сохранить в файл.</source>
        <translation type="vanished">calibration read: save to a file.</translation>
    </message>
    <message>
        <source>calibration write: записать и файл другого изделия или версии протокола.</source>
        <translation type="vanished">calibration write: write a file of another product or protocol version too.</translation>
    </message>
    <message>
        <source>watch: закончить через N секунд.</source>
        <translation>watch: stop after N seconds.</translation>
    </message>
    <message>
        <source>watch: строки CSV в файл.</source>
        <translation type="vanished">watch: CSV lines into a file.</translation>
    </message>
    <message>
        <source>Вывод в формате JSON.</source>
        <translation>Output as JSON.</translation>
    </message>
    <message>
        <source>Калибровка и данные RVT-5-2 из командной строки.

Команды:
  info                     идентификация и один блок текущих значений
  calibration read         калибровочные параметры (JSON) на вывод или в файл
  calibration write FILE   записать параметры из файла, с резервной копией и проверкой
  watch                    каждый блок данных строкой CSV

Коды завершения: 0 готово, 1 ошибка устройства или связи, 2 ошибка вызова, 3 проверка записи не пройдена.
Без --tcp и --rtu действует подключение из настроек программы.</source>
        <translation type="vanished">Calibration and live data of the RVT-5-2 from the command line.

Commands:
  info                     identity and one block of live values
  calibration read         the calibration parameters (JSON) to the output or a file
  calibration write FILE   write the parameters of a file, with a backup and verification
  watch                    every data block as a CSV line

Exit codes: 0 done, 1 device or link error, 2 usage error, 3 write verification failed.
Without --tcp and --rtu the connection of the program&apos;s settings is used.</translation>
    </message>
    <message>
        <source>info, calibration read, calibration write FILE или watch.</source>
        <translation type="vanished">info, calibration read, calibration write FILE or watch.</translation>
    </message>
    <message>
        <source>--tcp и --rtu вместе не указываются</source>
        <translation>--tcp and --rtu cannot be given together</translation>
    </message>
    <message>
        <source>неверный адрес TCP «%1»</source>
        <translation>invalid TCP address &quot;%1&quot;</translation>
    </message>
    <message>
        <source>адрес устройства должен быть от 1 до 255</source>
        <translation type="vanished">the device address must be 1 to 255</translation>
    </message>
    <message>
        <source>--seconds ждёт положительное число</source>
        <translation>--seconds expects a positive number</translation>
    </message>
    <message>
        <source>не указана команда; см. --help</source>
        <translation>no command given; see --help</translation>
    </message>
    <message>
        <source>неизвестная команда «%1»; см. --help</source>
        <translation>unknown command &quot;%1&quot;; see --help</translation>
    </message>
    <message>
        <source>параметр --%1 не относится к этой команде</source>
        <translation>option --%1 does not belong to this command</translation>
    </message>
    <message>
        <source>calibration read, diag: сохранить в файл.</source>
        <translation type="vanished">calibration read, diag: save to a file.</translation>
    </message>
    <message>
        <source>Калибровка и данные RVT-5-2 из командной строки.

Команды:
  info                     идентификация и один блок текущих значений
  calibration read         калибровочные параметры (JSON) на вывод или в файл
  calibration write FILE   записать параметры из файла, с резервной копией и проверкой
  watch                    каждый блок данных строкой CSV
  diag                     диагностика для поддержки в один файл .zip; к устройству не подключается

Коды завершения: 0 готово, 1 ошибка устройства или связи, 2 ошибка вызова, 3 проверка записи не пройдена.
Без --tcp и --rtu действует подключение из настроек программы.</source>
        <translation type="vanished">Calibration and live data of the RVT-5-2 from the command line.

Commands:
  info                     identity and one block of live values
  calibration read         the calibration parameters (JSON) to the output or a file
  calibration write FILE   write the parameters of a file, with a backup and verification
  watch                    every data block as a CSV line
  diag                     diagnostics for support in one .zip file; does not connect to the device

Exit codes: 0 done, 1 device or link error, 2 usage error, 3 write verification failed.
Without --tcp and --rtu the connection of the program&apos;s settings is used.</translation>
    </message>
    <message>
        <source>info, calibration read, calibration write FILE, watch или diag.</source>
        <translation type="vanished">info, calibration read, calibration write FILE, watch or diag.</translation>
    </message>
    <message>
        <source>Адрес устройства: %1-%2 по RTU, %3-%4 по TCP.</source>
        <translation>Device address: %1-%2 over RTU, %3-%4 over TCP.</translation>
    </message>
    <message>
        <source>адрес устройства по %1 должен быть от %2 до %3</source>
        <translation>the device address over %1 must be from %2 to %3</translation>
    </message>
    <message>
        <source>watch: одна строка на интервал в MS миллисекунд, последний блок интервала; 0 — каждый блок (по умолчанию %1).</source>
        <translation>watch: one row per interval of MS milliseconds, the interval&apos;s last block; 0: every block (default %1).</translation>
    </message>
    <message>
        <source>--interval ждёт целое число миллисекунд от 0 до %1</source>
        <translation type="vanished">--interval expects a whole number of milliseconds from 0 to %1</translation>
    </message>
    <message>
        <source>scan: адреса для поиска, например 1-247 или 1,17,200 (по умолчанию 1-247).</source>
        <translation>scan: the addresses to search, such as 1-247 or 1,17,200 (default 1-247).</translation>
    </message>
    <message>
        <source>scan: скорости, например 9600,115200 (по умолчанию все от 1200 до 115200).</source>
        <translation>scan: the baud rates, such as 9600,115200 (default every one from 1200 to 115200).</translation>
    </message>
    <message>
        <source>scan: чётности, например E,N (по умолчанию E, N и O).</source>
        <translation type="vanished">scan: the parities, such as E,N (default E, N and O).</translation>
    </message>
    <message>
        <source>scan: остановиться на первом найденном устройстве.</source>
        <translation>scan: stop at the first device found.</translation>
    </message>
    <message>
        <source>scan: добавить MS миллисекунд к ожиданию каждого ответа (адаптер, шлюз).</source>
        <translation>scan: wait MS milliseconds longer for each answer (adapter, gateway).</translation>
    </message>
    <message>
        <source>Калибровка и данные RVT-5-2 из командной строки.

Команды:
  info                     идентификация и один блок текущих значений
  calibration read         калибровочные параметры (JSON) на вывод или в файл
  calibration write FILE   записать параметры из файла, с резервной копией и проверкой
  watch                    каждый блок данных строкой CSV
  diag                     диагностика для поддержки в один файл .zip; к устройству не подключается
  scan                     поиск устройств: адреса, скорости и чётности; строка на каждое найденное

Коды завершения: 0 готово, 1 ошибка устройства или связи, 2 ошибка вызова, 3 проверка записи не пройдена; scan: 0 найдено хотя бы одно устройство, 1 ни одного.
Без --tcp и --rtu действует подключение из настроек программы.</source>
        <translation type="vanished">Calibration and live data of the RVT-5-2 from the command line.

Commands:
  info                     identity and one block of live values
  calibration read         the calibration parameters (JSON) to the output or a file
  calibration write FILE   write the parameters of a file, with a backup and verification
  watch                    every data block as a CSV line
  diag                     diagnostics for support in one .zip file; does not connect to the device
  scan                     search for devices: addresses, baud rates and parities; a line for each one found

Exit codes: 0 done, 1 device or link error, 2 usage error, 3 write verification failed; scan: 0 at least one device found, 1 none.
Without --tcp and --rtu the connection of the program&apos;s settings is used.</translation>
    </message>
    <message>
        <source>info, calibration read, calibration write FILE, watch, diag или scan.</source>
        <translation type="vanished">info, calibration read, calibration write FILE, watch, diag or scan.</translation>
    </message>
    <message>
        <source>--slaves ждёт адреса от %1 до %2, например 1-247 или 1,17,200</source>
        <translation>--slaves expects addresses from %1 to %2, such as 1-247 or 1,17,200</translation>
    </message>
    <message>
        <source>--bauds ждёт скорости через запятую, например 9600,115200</source>
        <translation>--bauds expects baud rates separated by commas, such as 9600,115200</translation>
    </message>
    <message>
        <source>--parity ждёт буквы E, N или O через запятую</source>
        <translation>--parity expects the letters E, N or O separated by commas</translation>
    </message>
    <message>
        <source>--extra-latency ждёт миллисекунды от 0 до 60000</source>
        <translation type="vanished">--extra-latency expects milliseconds from 0 to 60000</translation>
    </message>
    <message>
        <source>calibration read, diag: сохранить в файл; «-» — стандартный вывод.</source>
        <translation type="vanished">calibration read, diag: save to a file; &quot;-&quot; is standard output.</translation>
    </message>
    <message>
        <source>calibration adjust: эталон напряжения, В: одно число для всех фаз или A=…,B=…,C=….</source>
        <translation>calibration adjust: the voltage reference, V: one number for every phase, or A=…,B=…,C=….</translation>
    </message>
    <message>
        <source>calibration adjust: эталон тока, А (первичный, с учётом трансформатора тока): одно число для всех фаз или A=…,B=…,C=….</source>
        <translation>calibration adjust: the current reference, A (primary, after the current transformer): one number for every phase, or A=…,B=…,C=….</translation>
    </message>
    <message>
        <source>calibration adjust: фазы, например A,B,C.</source>
        <translation>calibration adjust: the phases, such as A,B,C.</translation>
    </message>
    <message>
        <source>calibration adjust: допуск, % от показания (по умолчанию 1).</source>
        <translation>calibration adjust: the tolerance, % of reading (default 1).</translation>
    </message>
    <message>
        <source>calibration adjust: измерить и предложить, ничего не записывая.</source>
        <translation>calibration adjust: measure and propose, write nothing.</translation>
    </message>
    <message>
        <source>Калибровка и данные RVT-5-2 из командной строки.

Команды:
  info                     идентификация и один блок текущих значений
  calibration read         калибровочные параметры (JSON) на вывод или в файл
  calibration write FILE   записать параметры из файла, с резервной копией и проверкой
  calibration adjust       калибровка по эталону: измерить, предложить, записать, проверить
  watch                    каждый блок данных строкой CSV
  diag                     диагностика для поддержки в один файл .zip; к устройству не подключается
  scan                     поиск устройств: адреса, скорости и чётности; строка на каждое найденное

Коды завершения: 0 готово, 1 ошибка устройства или связи, 2 ошибка вызова, 3 проверка записи не пройдена, 4 calibration adjust: записано, но не все каналы в допуске или устройство не отвечает на калибровку; scan: 0 найдено хотя бы одно устройство, 1 ни одного.
Без --tcp и --rtu действует подключение из настроек программы.</source>
        <translation type="vanished">Calibration and live data of the RVT-5-2 from the command line.

Commands:
  info                     identity and one block of live values
  calibration read         the calibration parameters (JSON) to the output or a file
  calibration write FILE   write the parameters of a file, with a backup and verification
  calibration adjust       calibrate against a reference: measure, propose, write, verify
  watch                    every data block as a CSV line
  diag                     diagnostics for support in one .zip file; does not connect to the device
  scan                     search for devices: addresses, baud rates and parities; a line for each one found

Exit codes: 0 done, 1 device or link error, 2 usage error, 3 write verification failed, 4 calibration adjust: written, but not every channel within tolerance or the device does not respond to the calibration; scan: 0 at least one device found, 1 none.
Without --tcp and --rtu the connection of the program&apos;s settings is used.</translation>
    </message>
    <message>
        <source>info, calibration read, calibration write FILE, calibration adjust, watch, diag или scan.</source>
        <translation>info, calibration read, calibration write FILE, calibration adjust, watch, diag or scan.</translation>
    </message>
    <message>
        <source>эталон %1 для фазы %2 задан, но фаза не выбрана в --phases</source>
        <translation>a reference %1 is given for phase %2, but the phase is not chosen in --phases</translation>
    </message>
    <message>
        <source>нет эталона %1 для фазы %2</source>
        <translation>no reference %1 for phase %2</translation>
    </message>
    <message>
        <source>--seconds для calibration adjust: от %1 до %2</source>
        <translation>--seconds for calibration adjust: from %1 to %2</translation>
    </message>
    <message>
        <source>--tolerance ждёт число больше 0 и не больше %1</source>
        <translation>--tolerance expects a number above 0 and at most %1</translation>
    </message>
    <message>
        <source>неверный эталон --%1 «%2»: число или A=…,B=…,C=…</source>
        <translation>invalid reference --%1 &quot;%2&quot;: a number, or A=…,B=…,C=…</translation>
    </message>
    <message>
        <source>calibration adjust: укажите эталон --u, --i или оба</source>
        <translation>calibration adjust: give a reference --u, --i or both</translation>
    </message>
    <message>
        <source>--phases ждёт фазы A, B, C через запятую</source>
        <translation>--phases expects the phases A, B, C separated by commas</translation>
    </message>
    <message>
        <source>Modbus TCP: узел и порт (без порта — %1).</source>
        <translation>Modbus TCP: host and port (%1 without a port).</translation>
    </message>
    <message>
        <source>Линия RTU: скорость, бод (например 9600).</source>
        <translation>RTU line: baud rate (such as 9600).</translation>
    </message>
    <message>
        <source>Линия RTU: биты данных, %1-%2.</source>
        <translation>RTU line: data bits, %1-%2.</translation>
    </message>
    <message>
        <source>Линия RTU: стоповые биты, 1 или 2.</source>
        <translation>RTU line: stop bits, 1 or 2.</translation>
    </message>
    <message>
        <source>Время ожидания ответа, мс (%1-%2).</source>
        <translation>Response time-out in ms (%1-%2).</translation>
    </message>
    <message>
        <source>Попыток на каждый обмен, %1-%2.</source>
        <translation>Attempts at each exchange, %1-%2.</translation>
    </message>
    <message>
        <source>Язык вывода: en или ru. Без него — язык, выбранный в программе, иначе язык системы, иначе русский.</source>
        <translation>Output language: en or ru. Without it, the language chosen in the program, else the system&apos;s, else Russian.</translation>
    </message>
    <message>
        <source>Линия RTU: чётность, N, E или O; для scan — список, например E,N (по умолчанию E, N и O).</source>
        <translation>RTU line: parity, N, E or O; for scan a list, such as E,N (default E, N and O).</translation>
    </message>
    <message>
        <source>параметр --%1 относится к линии RTU, а подключение — TCP</source>
        <translation>--%1 is an option of an RTU line, and the connection is TCP</translation>
    </message>
    <message>
        <source>--baud ждёт скорость от %1 до %2 бод</source>
        <translation>--baud expects a rate from %1 to %2 baud</translation>
    </message>
    <message>
        <source>--parity ждёт одну букву: N, E или O</source>
        <translation>--parity expects one letter: N, E or O</translation>
    </message>
    <message>
        <source>--data-bits ждёт число от %1 до %2</source>
        <translation>--data-bits expects a number from %1 to %2</translation>
    </message>
    <message>
        <source>--stop-bits ждёт 1 или 2</source>
        <translation>--stop-bits expects 1 or 2</translation>
    </message>
    <message>
        <source>--timeout ждёт миллисекунды от %1 до %2</source>
        <translation>--timeout expects milliseconds from %1 to %2</translation>
    </message>
    <message>
        <source>--attempts ждёт число от %1 до %2</source>
        <translation>--attempts expects a number from %1 to %2</translation>
    </message>
    <message>
        <source>--lang ждёт en или ru</source>
        <translation>--lang expects en or ru</translation>
    </message>
    <message>
        <source>calibration write: не указан файл; пишется так: calibration write FILE</source>
        <translation>calibration write: no file given; write it as calibration write FILE</translation>
    </message>
    <message>
        <source>calibration read, calibration adjust, diag: сохранить в файл; «-» — стандартный вывод.</source>
        <translation>calibration read, calibration adjust, diag: save to a file; &quot;-&quot; is standard output.</translation>
    </message>
    <message>
        <source>calibration write: записать и файл другого изделия или версии протокола, и значения, с которыми не совпадают байты «raw».</source>
        <translation>calibration write: write also a file of another product or protocol version, and values that their &quot;raw&quot; bytes disagree with.</translation>
    </message>
    <message>
        <source>watch: строки CSV в файл FILE, а не на стандартный вывод.</source>
        <translation>watch: CSV lines into FILE instead of standard output.</translation>
    </message>
    <message>
        <source>Калибровка и данные RVT-5-2 из командной строки.

Команды:
  info                     идентификация и один блок текущих значений
  calibration read         калибровочные параметры (JSON) на вывод или в файл
  calibration write FILE   записать параметры из файла, с резервной копией и проверкой
  calibration adjust       калибровка по эталону: измерить, предложить, записать, проверить
  watch                    текущие значения строками CSV, строка на интервал (--interval)
  diag                     диагностика для поддержки в один файл .zip; к устройству не подключается
  scan                     поиск устройств: адреса, скорости и чётности; строка на каждое найденное

Коды завершения: 0 готово, 1 ошибка устройства, связи или файла, 2 ошибка в командной строке (или файл калибровки отклонён), 3 проверка записи не пройдена, 4 calibration adjust: записано, но не все каналы в допуске или устройство не отвечает на калибровку; scan: 0 найдено хотя бы одно устройство, 1 ни одного.
Без --tcp и --rtu подключение берётся из настроек программы; каждый параметр меняет их только на этот запуск.</source>
        <translation>Calibration and live data of the RVT-5-2 from the command line.

Commands:
  info                     identity and one block of live values
  calibration read         the calibration parameters (JSON) to the output or a file
  calibration write FILE   write the parameters of a file, with a backup and verification
  calibration adjust       calibrate against a reference: measure, propose, write, verify
  watch                    live values as CSV lines, one line per interval (--interval)
  diag                     diagnostics for support in one .zip file; does not connect to the device
  scan                     search for devices: addresses, baud rates and parities; a line for each one found

Exit codes: 0 done, 1 device, link or file error, 2 command line error (or a calibration file refused), 3 write verification failed, 4 calibration adjust: written, but not every channel within tolerance or the device does not respond to the calibration; scan: 0 at least one device found, 1 none.
Without --tcp and --rtu the connection comes from the program&apos;s settings; every option changes them for this run only.</translation>
    </message>
    <message>
        <source>Связь и адрес из профиля подключения NAME; --tcp, --rtu и --slave меняют их.</source>
        <translation>The link and address of the connection profile NAME; --tcp, --rtu and --slave change them.</translation>
    </message>
    <message>
        <source>--extra-latency ждёт миллисекунды от %1 до %2</source>
        <translation>--extra-latency expects milliseconds from %1 to %2</translation>
    </message>
    <message>
        <source>--interval ждёт целое число миллисекунд от %1 до %2</source>
        <translation>--interval expects a whole number of milliseconds from %1 to %2</translation>
    </message>
</context>
<context>
    <name>cli::Scan</name>
    <message>
        <source>%1, адрес %2: %3 из %4, %5 с, осталось не больше %6 с</source>
        <translation>%1, address %2: %3 of %4, %5 s, at most %6 s left</translation>
    </message>
    <message>
        <source>адрес %1: %2, %3, %4</source>
        <translation>address %1: %2, %3, %4</translation>
    </message>
    <message>
        <source>сомнительно: %1 — %2</source>
        <translation>dubious: %1 — %2</translation>
    </message>
    <message>
        <source>ответов позже тайм-аута: %1 — увеличьте --extra-latency и повторите поиск</source>
        <translation>answers after the time-out: %1 — raise --extra-latency and search again</translation>
    </message>
    <message>
        <source>поиск прерван</source>
        <translation>search interrupted</translation>
    </message>
    <message>
        <source>устройства не найдены</source>
        <translation>no device found</translation>
    </message>
</context>
<context>
    <name>cli::Tool</name>
    <message>
        <source>Подключение: %1, адрес %2</source>
        <translation>Connection: %1, address %2</translation>
    </message>
    <message>
        <source>Код изделия: %1</source>
        <translation type="vanished">Product code: %1</translation>
    </message>
    <message>
        <source>Версия протокола: %1</source>
        <translation type="vanished">Protocol version: %1</translation>
    </message>
    <message>
        <source>Версия ПО: %1</source>
        <translation type="vanished">Software version: %1</translation>
    </message>
    <message>
        <source>запись пока не поддерживается</source>
        <translation type="vanished">writing is not supported yet</translation>
    </message>
    <message>
        <source>не удалось сохранить %1: %2</source>
        <translation type="vanished">could not save %1: %2</translation>
    </message>
    <message>
        <source>%1 записан с изделия %2 (протокол %3), устройство: изделие %4 (протокол %5); записать его может только --force</source>
        <translation type="vanished">%1 was saved from product %2 (protocol %3), the device is product %4 (protocol %5); only --force writes it</translation>
    </message>
    <message>
        <source>%1 записано %2, прочитано %3</source>
        <translation type="vanished">%1 written %2, read %3</translation>
    </message>
    <message>
        <source>Резервная копия: %1</source>
        <translation>Backup: %1</translation>
    </message>
    <message>
        <source>ответ устройства не соответствует запросу</source>
        <translation type="vanished">the device&apos;s answer does not match the request</translation>
    </message>
    <message>
        <source>Записано и проверено.</source>
        <translation type="vanished">Written and verified.</translation>
    </message>
    <message>
        <source>проверка записи не пройдена: %1</source>
        <translation type="vanished">write verification failed: %1</translation>
    </message>
    <message>
        <source>запись подтверждена, но не проверена: %1</source>
        <translation type="vanished">the write was confirmed but not verified: %1</translation>
    </message>
    <message>
        <source>запись не подтверждена: %1</source>
        <translation type="vanished">the write was not confirmed: %1</translation>
    </message>
    <message>
        <source>ничего не записано: чтение перед записью не удалось: %1</source>
        <translation type="vanished">nothing written: the read before the write failed: %1</translation>
    </message>
    <message>
        <source>ничего не записано: %1</source>
        <translation type="vanished">nothing written: %1</translation>
    </message>
    <message>
        <source>%1: %2; записать его может только --force</source>
        <translation>%1: %2; only --force writes it</translation>
    </message>
    <message>
        <source>%1, адрес %2</source>
        <translation>%1, address %2</translation>
    </message>
    <message>
        <source>Диагностика сохранена: %1</source>
        <translation>Diagnostics saved: %1</translation>
    </message>
    <message>
        <source>стандартный вывод: %1</source>
        <translation>standard output: %1</translation>
    </message>
    <message>
        <source>%1: %2; --force записывает значения, иначе исправьте или уберите «raw»</source>
        <translation>%1: %2; --force writes the values, or correct or remove &quot;raw&quot;</translation>
    </message>
    <message>
        <source>Линия: %1</source>
        <translation>Line: %1</translation>
    </message>
    <message>
        <source>Ожидание ответа: %1 мс, попыток: %2</source>
        <translation>Response time-out: %1 ms, attempts: %2</translation>
    </message>
    <message>
        <source>Время: %1</source>
        <translation>Time: %1</translation>
    </message>
    <message>
        <source>да</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>no</translation>
    </message>
    <message>
        <source>Реле %1: %2</source>
        <translation>Relay %1: %2</translation>
    </message>
</context>
<context>
    <name>cli::Watch</name>
    <message>
        <source>не удалось открыть %1: %2</source>
        <translation>could not open %1: %2</translation>
    </message>
    <message>
        <source>запись в %1 не удалась: %2</source>
        <translation type="vanished">writing to %1 failed: %2</translation>
    </message>
    <message>
        <source>запись в %1 не удалась: файл удалён, записанные строки потеряны</source>
        <translation>writing to %1 failed: the file was deleted, the rows written are lost</translation>
    </message>
    <message>
        <source>запись в %1 не удалась: %2; файл оканчивается последней целой строкой</source>
        <translation>writing to %1 failed: %2; the file ends with the last whole row</translation>
    </message>
</context>
<context>
    <name>device::Device</name>
    <message>
        <source>адрес %1</source>
        <translation>address %1</translation>
    </message>
</context>
<context>
    <name>device::ExchangeMeaning</name>
    <message>
        <source>Код изделия</source>
        <translation type="vanished">Product code</translation>
    </message>
    <message>
        <source>Версия протокола</source>
        <translation type="vanished">Protocol version</translation>
    </message>
    <message>
        <source>Версия ПО</source>
        <translation type="vanished">Software version</translation>
    </message>
    <message>
        <source>Дискретные сигналы</source>
        <translation type="vanished">Discrete signals</translation>
    </message>
    <message>
        <source>Напряжение A</source>
        <translation type="vanished">Voltage A</translation>
    </message>
    <message>
        <source>Напряжение B</source>
        <translation type="vanished">Voltage B</translation>
    </message>
    <message>
        <source>Напряжение C</source>
        <translation type="vanished">Voltage C</translation>
    </message>
    <message>
        <source>Ток A</source>
        <translation type="vanished">Current A</translation>
    </message>
    <message>
        <source>Ток B</source>
        <translation type="vanished">Current B</translation>
    </message>
    <message>
        <source>Ток C</source>
        <translation type="vanished">Current C</translation>
    </message>
    <message>
        <source>Мощность активная</source>
        <translation type="vanished">Active power</translation>
    </message>
    <message>
        <source>Мощность полная</source>
        <translation type="vanished">Apparent power</translation>
    </message>
    <message>
        <source>Мощность реактивная</source>
        <translation type="vanished">Reactive power</translation>
    </message>
    <message>
        <source>Частота</source>
        <translation type="vanished">Frequency</translation>
    </message>
    <message>
        <source>Дополнительный канал 1</source>
        <translation type="vanished">Additional channel 1</translation>
    </message>
    <message>
        <source>Дополнительный канал 2</source>
        <translation type="vanished">Additional channel 2</translation>
    </message>
    <message>
        <source>Код нажатой клавиши</source>
        <translation type="vanished">Key code</translation>
    </message>
    <message>
        <source>Реле</source>
        <translation type="vanished">Relays</translation>
    </message>
    <message>
        <source>Код транзакции</source>
        <translation type="vanished">Transaction code</translation>
    </message>
    <message>
        <source>Калибровка напряжения фазы A</source>
        <translation>Voltage calibration of phase A</translation>
    </message>
    <message>
        <source>Калибровка напряжения фазы B</source>
        <translation>Voltage calibration of phase B</translation>
    </message>
    <message>
        <source>Калибровка напряжения фазы C</source>
        <translation>Voltage calibration of phase C</translation>
    </message>
    <message>
        <source>Калибровка тока фазы A</source>
        <translation>Current calibration of phase A</translation>
    </message>
    <message>
        <source>Калибровка тока фазы B</source>
        <translation>Current calibration of phase B</translation>
    </message>
    <message>
        <source>Калибровка тока фазы C</source>
        <translation>Current calibration of phase C</translation>
    </message>
    <message>
        <source>Фильтр напряжения</source>
        <translation>Voltage filter</translation>
    </message>
    <message>
        <source>Фильтр тока</source>
        <translation>Current filter</translation>
    </message>
    <message>
        <source>Номинал трансформатора тока</source>
        <translation>Current transformer rating</translation>
    </message>
    <message>
        <source>неполный кадр: %1 байт</source>
        <translation>incomplete frame: %1 bytes</translation>
    </message>
    <message>
        <source>регистр</source>
        <translation>register</translation>
    </message>
    <message>
        <source>байт</source>
        <translation>byte</translation>
    </message>
    <message>
        <source>чтение с %1, %2 рег.</source>
        <translation>read from %1, %2 reg.</translation>
    </message>
    <message>
        <source>запись с %1, %2 рег.: %3</source>
        <translation>write from %1, %2 reg.: %3</translation>
    </message>
    <message>
        <source>подтверждено: запись с %1, %2 рег.</source>
        <translation>confirmed: write from %1, %2 reg.</translation>
    </message>
    <message>
        <source>ответ: %1</source>
        <translation>answer: %1</translation>
    </message>
    <message>
        <source>чтение памяти с %1, %2 байт</source>
        <translation>memory read from %1, %2 bytes</translation>
    </message>
    <message>
        <source>запись памяти с %1, %2 байт: %3</source>
        <translation>memory write from %1, %2 bytes: %3</translation>
    </message>
    <message>
        <source>подтверждено: %1</source>
        <translation>confirmed: %1</translation>
    </message>
    <message>
        <source>исключение %1: %2</source>
        <translation>exception %1: %2</translation>
    </message>
</context>
<context>
    <name>device::calibration::Adjustment</name>
    <message>
        <source>Устройство не ответило: нет данных или параметров калибровки.</source>
        <translation>The device did not answer: no data or calibration parameters.</translation>
    </message>
    <message>
        <source>Параметры калибровки не прочитаны: %1.</source>
        <translation>Calibration parameters not read: %1.</translation>
    </message>
    <message>
        <source>Чтение параметров калибровки отменено: связь прервана.</source>
        <translation>Reading the calibration parameters was cancelled: the link was lost.</translation>
    </message>
    <message>
        <source>Данные не приходили %1 с подряд (допускается не больше %2 с): измерение не годится.</source>
        <translation>No data came for %1 s in a row (at most %2 s allowed): the measurement cannot be used.</translation>
    </message>
    <message>
        <source>%1: показание %2 ниже 10 % эталона %3 — ничего не подключено или не та фаза.</source>
        <translation>%1: the reading %2 is below 10 % of the reference %3 — nothing connected, or another phase.</translation>
    </message>
    <message>
        <source>%1 нестабилен: СКО %2 % при допустимых %3 %.</source>
        <translation>%1 is unstable: standard deviation %2 %, %3 % allowed.</translation>
    </message>
    <message>
        <source>калибровка %1 не масштабируется</source>
        <translation>a calibration of %1 does not scale</translation>
    </message>
    <message>
        <source>предложение %1 вне диапазона %2…%3</source>
        <translation>the proposal %1 is outside the range %2…%3</translation>
    </message>
    <message>
        <source>предложение %1 отличается от %2 больше чем на 20 %</source>
        <translation>the proposal %1 differs from %2 by more than 20 %</translation>
    </message>
    <message>
        <source>Показание ближе к эталону фазы %1: не перепутаны ли фазы?</source>
        <translation>The reading is nearer the reference of phase %1: are the phases swapped?</translation>
    </message>
    <message>
        <source>Вероятные причины: неверно введён эталон, перепутаны фазы.</source>
        <translation>Likely causes: a wrong reference entered, swapped phases.</translation>
    </message>
    <message>
        <source>Вероятные причины: неверно введён эталон, неверный номинал трансформатора тока (в устройстве %1), перепутаны фазы.</source>
        <translation>Likely causes: a wrong reference entered, a wrong current-transformer rating (the device holds %1), swapped phases.</translation>
    </message>
    <message>
        <source>Ни один канал не изменён.</source>
        <translation>No channel was changed.</translation>
    </message>
    <message>
        <source>Каналы %1: показание не изменилось так, как требует новое значение; запись можно отменить.</source>
        <translation>Channels %1: the reading did not change as the new value asks; the write can be undone.</translation>
    </message>
    <message>
        <source>Отменено; на устройстве ничего не изменено.</source>
        <translation>Cancelled; nothing was changed on the device.</translation>
    </message>
    <message>
        <source>Подключение или адрес устройства сменились: калибровка остановлена, на устройстве ничего не изменено.</source>
        <translation>The connection or the device address changed: calibration stopped, nothing was changed on the device.</translation>
    </message>
    <message>
        <source>Подключение или адрес устройства сменились.</source>
        <translation>The connection or the device address changed.</translation>
    </message>
    <message>
        <source>Все три тока отличаются от эталона в одно и то же число раз: вероятно, неверен номинал трансформатора тока (в устройстве %1).</source>
        <translation>All three currents are off from the reference by the same factor: the current-transformer rating is likely wrong (the device holds %1).</translation>
    </message>
</context>
<context>
    <name>device::calibration::ProtocolWords</name>
    <message>
        <source>Напряжение A</source>
        <translation>Voltage A</translation>
    </message>
    <message>
        <source>Напряжение B</source>
        <translation>Voltage B</translation>
    </message>
    <message>
        <source>Напряжение C</source>
        <translation>Voltage C</translation>
    </message>
    <message>
        <source>Ток A</source>
        <translation>Current A</translation>
    </message>
    <message>
        <source>Ток B</source>
        <translation>Current B</translation>
    </message>
    <message>
        <source>Ток C</source>
        <translation>Current C</translation>
    </message>
    <message>
        <source>Не удалось сохранить %1: %2</source>
        <translation>Could not save %1: %2</translation>
    </message>
    <message>
        <source>Не удалось создать папку %1</source>
        <translation type="vanished">Could not create the folder %1</translation>
    </message>
    <message>
        <source>изменить</source>
        <translation>change</translation>
    </message>
    <message>
        <source>не предлагается</source>
        <translation>not proposed</translation>
    </message>
    <message>
        <source>без изменений</source>
        <translation>unchanged</translation>
    </message>
    <message>
        <source>Все каналы в допуске.</source>
        <translation>Every channel within tolerance.</translation>
    </message>
    <message>
        <source>Записано и проверено, но не все каналы в допуске.</source>
        <translation>Written and verified, but not every channel is within tolerance.</translation>
    </message>
    <message>
        <source>Запись не выполнена; на устройстве ничего не изменено.</source>
        <translation>Not written; nothing was changed on the device.</translation>
    </message>
    <message>
        <source>Записано, но проверка измерением не удалась.</source>
        <translation>Written, but the verifying measurement failed.</translation>
    </message>
    <message>
        <source>Записано; проверка отменена.</source>
        <translation>Written; the verification was cancelled.</translation>
    </message>
    <message>
        <source>Измерено; ничего не записано.</source>
        <translation>Measured; nothing written.</translation>
    </message>
    <message>
        <source>Остановлено: устройство не отвечает на калибровку как ожидалось.</source>
        <translation>Stopped: the device does not respond to the calibration as expected.</translation>
    </message>
    <message>
        <source>Ничего не записано; не все каналы в допуске.</source>
        <translation>Nothing written; not every channel is within tolerance.</translation>
    </message>
    <message>
        <source>не отвечает</source>
        <translation>not responding</translation>
    </message>
    <message>
        <source>в допуске</source>
        <translation>within tolerance</translation>
    </message>
    <message>
        <source>вне допуска</source>
        <translation>beyond tolerance</translation>
    </message>
</context>
<context>
    <name>device::eeprom::CalibrationFile</name>
    <message>
        <source>Файл повреждён: ошибка в строке %1 (%2).</source>
        <translation>The file is damaged: error on line %1 (%2).</translation>
    </message>
    <message>
        <source>Это не файл калибровочных параметров RVT52.</source>
        <translation>This is not an RVT52 calibration file.</translation>
    </message>
    <message>
        <source>Версия формата файла %1 не поддерживается.</source>
        <translation>File format version %1 is not supported.</translation>
    </message>
    <message>
        <source>Поле «%1» отсутствует или неверно.</source>
        <translation>The field &quot;%1&quot; is missing or invalid.</translation>
    </message>
    <message>
        <source>имя должно быть «%1»</source>
        <translation>the name must be &quot;%1&quot;</translation>
    </message>
    <message>
        <source>единица должна быть «%1»</source>
        <translation>the unit must be &quot;%1&quot;</translation>
    </message>
    <message>
        <source>значение должно быть числом от %1 до %2</source>
        <translation>the value must be a number from %1 to %2</translation>
    </message>
    <message>
        <source>байты «%1» не соответствуют значению</source>
        <translation type="vanished">the bytes &quot;%1&quot; do not match the value</translation>
    </message>
    <message>
        <source>В файле должно быть ровно %1 параметров.</source>
        <translation>The file must hold exactly %1 parameters.</translation>
    </message>
    <message>
        <source>нет параметра с адресом «%1»</source>
        <translation>no parameter has the address &quot;%1&quot;</translation>
    </message>
    <message>
        <source>адрес %1 встречается дважды</source>
        <translation>address %1 appears twice</translation>
    </message>
    <message>
        <source>Параметр %1 (%2): %3.</source>
        <translation>Parameter %1 (%2): %3.</translation>
    </message>
    <message>
        <source>Не удалось сохранить %1: %2</source>
        <translation>Could not save %1: %2</translation>
    </message>
    <message>
        <source>Не удалось создать папку %1</source>
        <translation type="vanished">Could not create the folder %1</translation>
    </message>
    <message>
        <source>Файл повреждён: ключ «%1» повторяется в строке %2.</source>
        <translation>The file is damaged: the key &quot;%1&quot; is repeated on line %2.</translation>
    </message>
    <message>
        <source>%1: значение %2 даёт байты %3, а в «raw» — %4</source>
        <translation>%1: the value %2 gives the bytes %3, but &quot;raw&quot; says %4</translation>
    </message>
    <message>
        <source>«%1» — это байты параметра в шестнадцатеричном виде, например «%3» (байтов: %2); его можно и убрать</source>
        <translation>&quot;%1&quot; is the parameter&apos;s bytes in hexadecimal, such as &quot;%3&quot; (bytes: %2); it may also be left out</translation>
    </message>
</context>
<context>
    <name>device::eeprom::EepromWidget</name>
    <message>
        <source>Калибровочные параметры</source>
        <translation>Calibration parameters</translation>
    </message>
    <message>
        <source>Фаза A</source>
        <translation>Phase A</translation>
    </message>
    <message>
        <source>Фаза B</source>
        <translation>Phase B</translation>
    </message>
    <message>
        <source>Фаза C</source>
        <translation>Phase C</translation>
    </message>
    <message>
        <source>U, %</source>
        <translation>U, %</translation>
    </message>
    <message>
        <source>I, %</source>
        <translation>I, %</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Фильтр напряжения, В</source>
        <translation>Voltage filter, V</translation>
    </message>
    <message>
        <source>Фильтр тока, %</source>
        <translation>Current filter, %</translation>
    </message>
    <message>
        <source>Номинал трансформатора тока, А</source>
        <translation>Current transformer rating, A</translation>
    </message>
    <message>
        <source>Прочитать</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Несоответствие протокола</source>
        <translation>Protocol mismatch</translation>
    </message>
    <message>
        <source>Проверьте версию программного обеспечения</source>
        <translation>Check the device software version</translation>
    </message>
    <message>
        <source>Запись невозможна</source>
        <translation>Cannot write</translation>
    </message>
    <message>
        <source>Значения не всех параметров известны. Прочитайте их из устройства или введите перед записью.</source>
        <translation>Not all parameter values are known. Read them from the device or enter them before writing.</translation>
    </message>
    <message>
        <source>Enter: записать значение в устройство. Правая кнопка мыши: меню ячейки.</source>
        <translation>Enter: write the value to the device. Right mouse button: cell menu.</translation>
    </message>
    <message>
        <source>Записать значение</source>
        <translation>Write value</translation>
    </message>
    <message>
        <source>Прочитать все</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>Почему последний запрос не был выполнен</source>
        <translation type="vanished">Why the last request was not carried out</translation>
    </message>
    <message>
        <source>Запрос отменён: связь с устройством прервалась (ошибка %1) и восстанавливается. Повторите запрос после подключения.</source>
        <translation type="vanished">Request cancelled: the connection to the device was lost (error %1) and is being restored. Repeat the request once connected.</translation>
    </message>
    <message>
        <source>Запрос отменён: подключение изменено. Повторите запрос после подключения.</source>
        <translation>Request cancelled: the connection was changed. Repeat the request once connected.</translation>
    </message>
    <message>
        <source>Запрос отменён: настройки связи не приняты (ошибка %1). Исправьте их.</source>
        <translation type="vanished">Request cancelled: the communication settings were refused (error %1). Correct them.</translation>
    </message>
    <message>
        <source>Сохранить значения в файл или загрузить их из файла</source>
        <translation>Save the values to a file or load them from one</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Записать обратно значения, которые были в устройстве до последней записи</source>
        <translation>Write back the values the device held before the last write</translation>
    </message>
    <message>
        <source>Отменить запись</source>
        <translation>Undo write</translation>
    </message>
    <message>
        <source>Сохранение невозможно</source>
        <translation>Cannot save</translation>
    </message>
    <message>
        <source>Значения не всех параметров известны. Прочитайте их из устройства перед сохранением.</source>
        <translation>Not all parameter values are known. Read them from the device before saving.</translation>
    </message>
    <message>
        <source>Устройство ещё не прислало свои данные: файл не может назвать изделие.</source>
        <translation>The device has not sent its data yet: the file could not name the product.</translation>
    </message>
    <message>
        <source>Файл не загружен</source>
        <translation>File not loaded</translation>
    </message>
    <message>
        <source>подключено изделие %1 (протокол %2)</source>
        <translation type="vanished">the connected product is %1 (protocol %2)</translation>
    </message>
    <message>
        <source>подключённое изделие ещё не известно</source>
        <translation type="vanished">the connected product is not known yet</translation>
    </message>
    <message>
        <source>Файл записан с изделия %1 (протокол %2), %3. Загрузить его?</source>
        <translation type="vanished">The file was saved from product %1 (protocol %2), %3. Load it?</translation>
    </message>
    <message>
        <source>Файл другого устройства</source>
        <translation>File of another device</translation>
    </message>
    <message>
        <source>Сохранить калибровочные параметры</source>
        <translation>Save calibration parameters</translation>
    </message>
    <message>
        <source>Калибровочные параметры (*.json)</source>
        <translation>Calibration parameters (*.json)</translation>
    </message>
    <message>
        <source>Загрузить калибровочные параметры</source>
        <translation>Load calibration parameters</translation>
    </message>
    <message>
        <source>Сохранить в файл...</source>
        <translation>Save to file...</translation>
    </message>
    <message>
        <source>Значения таблиц с данными устройства в файл JSON</source>
        <translation>The values of the tables, with the device&apos;s data, into a JSON file</translation>
    </message>
    <message>
        <source>Загрузить из файла...</source>
        <translation>Load from file...</translation>
    </message>
    <message>
        <source>Значения из файла в таблицы; записывает их кнопка «Записать»</source>
        <translation>The values of a file into the tables; &quot;Write&quot; writes them</translation>
    </message>
    <message>
        <source>Запись не выполнена</source>
        <translation>Nothing written</translation>
    </message>
    <message>
        <source>Резервная копия значений устройства не сохранена, поэтому ничего не записано.

%1</source>
        <translation type="vanished">The backup of the device&apos;s values was not saved, so nothing was written.

%1</translation>
    </message>
    <message>
        <source>%1: записано %2, прочитано %3</source>
        <translation type="vanished">%1: written %2, read %3</translation>
    </message>
    <message>
        <source>Проверка записи не пройдена</source>
        <translation>Write verification failed</translation>
    </message>
    <message>
        <source>Устройство подтвердило запись, но хранит другие значения:
%1</source>
        <translation>The device confirmed the write but holds other values:
%1</translation>
    </message>
    <message>
        <source>Поправочный коэффициент измерения напряжения каждой фазы, в процентах.</source>
        <translation>Correction factor of each phase&apos;s voltage measurement, in percent.</translation>
    </message>
    <message>
        <source>Поправочный коэффициент измерения тока каждой фазы, в процентах.</source>
        <translation>Correction factor of each phase&apos;s current measurement, in percent.</translation>
    </message>
    <message>
        <source>Фильтр измерения напряжения: сглаживает показания напряжения.</source>
        <translation>Voltage measurement filter: smooths the voltage readings.</translation>
    </message>
    <message>
        <source>Фильтр измерения тока: сглаживает показания тока.</source>
        <translation>Current measurement filter: smooths the current readings.</translation>
    </message>
    <message>
        <source>Номинальный первичный ток трансформатора тока, по которому устройство пересчитывает измеренный ток.</source>
        <translation>Rated primary current of the current transformer, by which the device scales the measured current.</translation>
    </message>
    <message>
        <source>%1
Диапазон: от %2 до %3, шаг %4.</source>
        <translation>%1
Range: %2 to %3, step %4.</translation>
    </message>
    <message>
        <source>ответ устройства не соответствует запросу</source>
        <translation type="vanished">the device&apos;s answer does not match the request</translation>
    </message>
    <message>
        <source>ошибка %1</source>
        <translation type="vanished">error %1</translation>
    </message>
    <message>
        <source>Прочитать параметры</source>
        <translation>Read the parameters</translation>
    </message>
    <message>
        <source>Изменённые значения (серые ячейки) ещё не записаны в устройство. Прочитать параметры и заменить их значениями устройства?</source>
        <translation>The changed values (grey cells) have not been written to the device yet. Read the parameters and replace them with the device&apos;s values?</translation>
    </message>
    <message>
        <source>Запись не выполнена: %1.</source>
        <translation type="vanished">Not written: %1.</translation>
    </message>
    <message>
        <source>Запись не выполнена: параметры устройства не прочитаны перед записью, %1.</source>
        <translation type="vanished">Not written: the device&apos;s parameters could not be read before the write, %1.</translation>
    </message>
    <message>
        <source>Запись подтверждена, но не проверена: параметры не прочитаны после неё, %1.</source>
        <translation type="vanished">Write confirmed but not checked: the parameters could not be read after it, %1.</translation>
    </message>
    <message>
        <source>Параметры не прочитаны: %1.</source>
        <translation>Parameters not read: %1.</translation>
    </message>
    <message>
        <source>из устройства</source>
        <translation>from the device</translation>
    </message>
    <message>
        <source>Значение прочитано из устройства или подтверждено им после записи</source>
        <translation>Value read from the device or confirmed by it after a write</translation>
    </message>
    <message>
        <source>изменено, не записано</source>
        <translation>changed, not written</translation>
    </message>
    <message>
        <source>Значение изменено здесь и ещё не записано в устройство</source>
        <translation>Value changed here and not yet written to the device</translation>
    </message>
    <message>
        <source>неизвестно</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>Значение неизвестно: запрос ещё выполняется или не удался. Такие ячейки не записываются</source>
        <translation>Value unknown: a request is still running or failed. Such cells are not written</translation>
    </message>
    <message>
        <source>%1. Загрузить его?</source>
        <translation>%1. Load it?</translation>
    </message>
    <message>
        <source>Запрос отменён: связь с устройством прервалась (%1) и восстанавливается. Повторите запрос после подключения.</source>
        <translation type="vanished">Request cancelled: the connection to the device was lost (%1) and is being restored. Repeat the request once connected.</translation>
    </message>
    <message>
        <source>Запрос отменён: настройки связи не приняты (%1). Исправьте их.</source>
        <translation type="vanished">Request cancelled: the communication settings were refused (%1). Correct them.</translation>
    </message>
    <message>
        <source>Запрос отменён: связь с устройством прервалась: %1. Она восстанавливается; повторите запрос после подключения.</source>
        <translation>Request cancelled: the connection to the device was lost: %1. It is being restored; repeat the request once connected.</translation>
    </message>
    <message>
        <source>Запрос отменён: настройки связи не приняты: %1. Исправьте их.</source>
        <translation>Request cancelled: the communication settings were refused: %1. Correct them.</translation>
    </message>
    <message>
        <source>Байты не совпадают со значениями</source>
        <translation>Bytes differ from the values</translation>
    </message>
    <message>
        <source>В файле байты «raw» говорят не то, что значения:

%1

Взять значения из файла или отказаться от загрузки?</source>
        <translation>In the file, the &quot;raw&quot; bytes say something other than the values:

%1

Take the file&apos;s values, or refuse to load it?</translation>
    </message>
    <message>
        <source>Взять значения</source>
        <translation>Take the values</translation>
    </message>
    <message>
        <source>Запрошена запись памяти с адреса %1, %2 байт.</source>
        <translation>Asked: a memory write from address %1, %2 bytes.</translation>
    </message>
    <message>
        <source>Запрошено чтение памяти с адреса %1, %2 байт.</source>
        <translation>Asked: a memory read from address %1, %2 bytes.</translation>
    </message>
    <message>
        <source>Пришёл ответ из %1 байт, короче любого ответа на этот запрос.</source>
        <translation>Came: an answer of %1 bytes, shorter than any answer to this request.</translation>
    </message>
    <message>
        <source>Устройство подтвердило запись других данных, чем были отправлены.</source>
        <translation type="vanished">Came: the device confirmed writing other data than was sent.</translation>
    </message>
    <message>
        <source>Пришёл ответ из %1 байт, а в нём объявлено %2 байт данных.</source>
        <translation>Came: an answer of %1 bytes that announces %2 data bytes.</translation>
    </message>
    <message>
        <source>Пришёл ответ про адрес %1, %2 байт.</source>
        <translation>Came: an answer about address %1, %2 bytes.</translation>
    </message>
    <message>
        <source>Убедитесь, что по этому адресу подключено устройство RVT-5-2, а не другое, и что его версия протокола (в главном окне) поддерживается; затем повторите запрос.</source>
        <translation>Make sure that the device at this address is an RVT-5-2, not another one, and that its protocol version (in the main window) is supported; then repeat the request.</translation>
    </message>
    <message>
        <source>Устройство подтвердило запись, но не тех данных, что были отправлены.</source>
        <translation>Came: the device confirmed a write, but of other data than was sent.</translation>
    </message>
    <message>
        <source>Отказаться</source>
        <translation>Refuse</translation>
    </message>
    <message>
        <source>Запрос отменён: идёт поиск устройств. Повторите запрос после него.</source>
        <translation>Request cancelled: a device search is running. Repeat the request after it.</translation>
    </message>
    <message>
        <source>последнее известное значение, не подтверждено</source>
        <translation>last known value, not confirmed</translation>
    </message>
    <message>
        <source>Чем закончился последний запрос</source>
        <translation>How the last request ended</translation>
    </message>
    <message>
        <source>%1 (в устройстве %2)</source>
        <translation>%1 (device: %2)</translation>
    </message>
    <message>
        <source>%1: сохранено в файл %2</source>
        <translation>%1: saved to the file %2</translation>
    </message>
    <message>
        <source>%1: записано и проверено.</source>
        <translation>%1: written and verified.</translation>
    </message>
    <message>
        <source>%1: записано и проверено. Резервная копия: %2</source>
        <translation>%1: written and verified. Backup: %2</translation>
    </message>
</context>
<context>
    <name>device::eeprom::WriteOutcome</name>
    <message>
        <source>ответ устройства не соответствует запросу</source>
        <translation>the device&apos;s answer does not match the request</translation>
    </message>
    <message>
        <source>ошибка %1</source>
        <translation type="vanished">error %1</translation>
    </message>
    <message>
        <source>Записано и проверено.</source>
        <translation>Written and verified.</translation>
    </message>
    <message>
        <source>Проверка записи не пройдена: устройство подтвердило запись, но хранит другие значения: %1.</source>
        <translation>Write verification failed: the device confirmed the write but holds other values: %1.</translation>
    </message>
    <message>
        <source>Запись подтверждена, но не проверена: параметры не прочитаны после неё, %1.</source>
        <translation>Write confirmed but not checked: the parameters could not be read after it, %1.</translation>
    </message>
    <message>
        <source>Запись не выполнена: %1.</source>
        <translation>Not written: %1.</translation>
    </message>
    <message>
        <source>Запись не выполнена: параметры устройства не прочитаны перед записью, %1.</source>
        <translation>Not written: the device&apos;s parameters could not be read before the write, %1.</translation>
    </message>
    <message>
        <source>Резервная копия значений устройства не сохранена, поэтому ничего не записано: %1</source>
        <translation>The backup of the device&apos;s values was not saved, so nothing was written: %1</translation>
    </message>
    <message>
        <source>Запись прервана: связь с устройством потеряна или изменена.</source>
        <translation>Write interrupted: the link to the device was lost or changed.</translation>
    </message>
    <message>
        <source>%1: записано %2, прочитано %3</source>
        <translation>%1: written %2, read %3</translation>
    </message>
    <message>
        <source>подключено изделие %1 (протокол %2)</source>
        <translation>the connected product is %1 (protocol %2)</translation>
    </message>
    <message>
        <source>подключённое изделие ещё не известно</source>
        <translation>the connected product is not known yet</translation>
    </message>
    <message>
        <source>Файл записан с изделия %1 (протокол %2), %3</source>
        <translation>The file was saved from product %1 (protocol %2), %3</translation>
    </message>
    <message>
        <source>запись в устройство с адресом %1 (%2) подтверждена до переключения; резервная копия: %3</source>
        <translation>the write to the device at address %1 (%2) was confirmed before the switch; backup: %3</translation>
    </message>
</context>
<context>
    <name>device::main_data</name>
    <message>
        <source>Код изделия</source>
        <translation>Product code</translation>
    </message>
    <message>
        <source>Версия протокола</source>
        <translation>Protocol version</translation>
    </message>
    <message>
        <source>Версия ПО</source>
        <translation>Software version</translation>
    </message>
    <message>
        <source>Дискретные сигналы</source>
        <translation>Discrete signals</translation>
    </message>
    <message>
        <source>Напряжение A</source>
        <translation>Voltage A</translation>
    </message>
    <message>
        <source>Напряжение B</source>
        <translation>Voltage B</translation>
    </message>
    <message>
        <source>Напряжение C</source>
        <translation>Voltage C</translation>
    </message>
    <message>
        <source>Ток A</source>
        <translation>Current A</translation>
    </message>
    <message>
        <source>Ток B</source>
        <translation>Current B</translation>
    </message>
    <message>
        <source>Ток C</source>
        <translation>Current C</translation>
    </message>
    <message>
        <source>Мощность активная</source>
        <translation>Active power</translation>
    </message>
    <message>
        <source>Мощность полная</source>
        <translation>Apparent power</translation>
    </message>
    <message>
        <source>Мощность реактивная</source>
        <translation>Reactive power</translation>
    </message>
    <message>
        <source>Частота</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Дополнительный канал 1</source>
        <translation>Additional channel 1</translation>
    </message>
    <message>
        <source>Дополнительный канал 2</source>
        <translation>Additional channel 2</translation>
    </message>
    <message>
        <source>Код нажатой клавиши</source>
        <translation>Pressed key code</translation>
    </message>
    <message>
        <source>Реле</source>
        <translation>Relays</translation>
    </message>
    <message>
        <source>Код транзакции</source>
        <translation>Transaction code</translation>
    </message>
    <message>
        <source>Дискретный выход 1</source>
        <translation>Discrete output 1</translation>
    </message>
    <message>
        <source>Дискретный выход 2</source>
        <translation>Discrete output 2</translation>
    </message>
    <message>
        <source>Чередование фаз определено достоверно</source>
        <translation>Phase sequence determined reliably</translation>
    </message>
    <message>
        <source>Чередование фаз прямое</source>
        <translation>Phase sequence direct</translation>
    </message>
</context>
<context>
    <name>device::scan</name>
    <message>
        <source>не удалось открыть %1: %2</source>
        <translation>cannot open %1: %2</translation>
    </message>
    <message>
        <source>нет ответа</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>искажённый ответ %1</source>
        <translation>garbled answer %1</translation>
    </message>
    <message>
        <source>запись в порт не удалась: %1</source>
        <translation>writing to the port failed: %1</translation>
    </message>
    <message>
        <source>%1 отвечает не по Modbus TCP</source>
        <translation>%1 does not answer in Modbus TCP</translation>
    </message>
    <message>
        <source>связь с %1 прервалась: %2</source>
        <translation>the link to %1 was lost: %2</translation>
    </message>
    <message>
        <source>соединение закрыто</source>
        <translation>connection closed</translation>
    </message>
    <message>
        <source>другое устройство</source>
        <translation>another device</translation>
    </message>
    <message>
        <source>код изделия %1, протокол %2, ПО %3</source>
        <translation>product code %1, protocol %2, software %3</translation>
    </message>
    <message>
        <source>функция 3: %1; функция 100: %2</source>
        <translation>function 3: %1; function 100: %2</translation>
    </message>
    <message>
        <source>байты без кадра от адреса %1: %2 — вероятно, другая скорость или чётность</source>
        <translation>bytes without a frame from address %1: %2 — probably another baud rate or parity</translation>
    </message>
    <message>
        <source>шлюз отвечает за все адреса: %1 адресов ответили одинаково (%2)</source>
        <translation>the gateway answers for every address: %1 addresses answered alike (%2)</translation>
    </message>
</context>
<context>
    <name>gui::CalibrationWizard</name>
    <message>
        <source>Мастер калибровки</source>
        <translation>Calibration wizard</translation>
    </message>
    <message>
        <source>Фаза %1</source>
        <translation>Phase %1</translation>
    </message>
    <message>
        <source>Напряжение</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>Ток</source>
        <translation>Current</translation>
    </message>
</context>
<context>
    <name>gui::ConnectionMenu</name>
    <message>
        <source>&amp;Подключение</source>
        <translation>&amp;Connection</translation>
    </message>
    <message>
        <source>Профили...</source>
        <translation>Profiles...</translation>
    </message>
    <message>
        <source>Именованные подключения: связь, адрес устройства и заметка</source>
        <translation>Named connections: the link, the device address and a note</translation>
    </message>
    <message>
        <source>Недавние</source>
        <translation>Recent</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Профилей нет</source>
        <translation>No profiles</translation>
    </message>
</context>
<context>
    <name>gui::ConnectionRelease</name>
    <message>
        <source>Отключиться</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Освободить порт для другой программы; настройки не меняются</source>
        <translation>Free the port for another program; the settings stay as they are</translation>
    </message>
    <message>
        <source>Подключиться</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Занять порт снова с теми же настройками</source>
        <translation>Take the port again with the same settings</translation>
    </message>
</context>
<context>
    <name>gui::CsvRecorder</name>
    <message>
        <source>файл удалён</source>
        <translation>the file was removed</translation>
    </message>
    <message>
        <source>Запись в %1 остановлена: %2. Записанные строки (%3) сохранены.</source>
        <translation>Recording to %1 stopped: %2. The rows written (%3) are kept.</translation>
    </message>
    <message>
        <source>Запись в %1 остановлена: файл удалён, записанные строки (%2) потеряны.</source>
        <translation>Recording to %1 stopped: the file was deleted, the rows written (%2) are lost.</translation>
    </message>
</context>
<context>
    <name>gui::DeviceSearch</name>
    <message>
        <source>Поиск устройств...</source>
        <translation>Find devices...</translation>
    </message>
    <message>
        <source>Найти устройство на линии или за шлюзом: адрес, скорость и чётность, на которые оно отвечает</source>
        <translation>Find a device on the line or behind a gateway: the address, baud rate and parity it answers at</translation>
    </message>
    <message>
        <source>нет ответа — найти устройство?</source>
        <translation>no answer — find the device?</translation>
    </message>
    <message>
        <source>Открыть поиск устройств</source>
        <translation>Open the device search</translation>
    </message>
</context>
<context>
    <name>gui::ExchangeTable</name>
    <message>
        <source>ок</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Функция</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>Запрос</source>
        <translation>Request</translation>
    </message>
    <message>
        <source>Ответ</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>Значение</source>
        <translation>Meaning</translation>
    </message>
    <message>
        <source>Результат</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Время ответа, мс</source>
        <translation>Round trip, ms</translation>
    </message>
</context>
<context>
    <name>gui::LinkHealthField</name>
    <message>
        <source>%1 обм/с</source>
        <translation>%1 exch/s</translation>
    </message>
    <message>
        <source>%1 мс (ср. %2)</source>
        <translation>%1 ms (avg %2)</translation>
    </message>
    <message>
        <source>ок %1 · ошибки %2/%3/%4/%5</source>
        <translation>ok %1 · errors %2/%3/%4/%5</translation>
    </message>
    <message>
        <source>данные устарели: %1 с</source>
        <translation>data stale: %1 s</translation>
    </message>
    <message>
        <source>блок %1 с</source>
        <translation>block %1 s</translation>
    </message>
    <message>
        <source>Обменов в секунду: %1</source>
        <translation>Exchanges per second: %1</translation>
    </message>
    <message>
        <source>Время ответа: последнее %1 мс, среднее за секунду %2 мс</source>
        <translation>Round trip: last %1 ms, average over the last second %2 ms</translation>
    </message>
    <message>
        <source>С момента подключения:</source>
        <translation>Since the connection:</translation>
    </message>
    <message>
        <source>Последний блок данных: %1 с назад</source>
        <translation>Last data block: %1 s ago</translation>
    </message>
    <message>
        <source>Последняя ошибка: %1</source>
        <translation>Last error: %1</translation>
    </message>
    <message>
        <source>Щелчок открывает монитор обмена.</source>
        <translation>Click to open the traffic monitor.</translation>
    </message>
    <message>
        <source>    ответов позже тайм-аута: %1</source>
        <translation>    answers after the time-out: %1</translation>
    </message>
    <message>
        <source>ошибки %1</source>
        <translation>errors %1</translation>
    </message>
    <message>
        <source>%1/с</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>%1 мс</source>
        <translation>%1 ms</translation>
    </message>
</context>
<context>
    <name>gui::PrintedDocument</name>
    <message>
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
</context>
<context>
    <name>gui::ProfilesDialog</name>
    <message>
        <source>Профили подключения</source>
        <translation>Connection Profiles</translation>
    </message>
    <message>
        <source>Не читаются и пропущены (исправьте или удалите их в файле настроек):
%1</source>
        <translation>Unreadable and left out (mend or remove them in the settings file):
%1</translation>
    </message>
    <message>
        <source>Заметка:</source>
        <translation>Note:</translation>
    </message>
    <message>
        <source>Где стоит устройство, как к нему пройти, что проверить</source>
        <translation>Where the device is, how to get there, what to check</translation>
    </message>
    <message>
        <source>Создать из текущего...</source>
        <translation>New from Current...</translation>
    </message>
    <message>
        <source>Переименовать...</source>
        <translation>Rename...</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Подключиться</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Профилей нет. «Создать из текущего...» запоминает подключение, которое действует сейчас.</source>
        <translation>No profiles. “New from Current...” keeps the connection in use now.</translation>
    </message>
    <message>
        <source>Укажите имя профиля.</source>
        <translation>Give the profile a name.</translation>
    </message>
    <message>
        <source>Профиль «%1» уже есть.</source>
        <translation>There is a profile “%1” already.</translation>
    </message>
    <message>
        <source>Новый профиль</source>
        <translation>New Profile</translation>
    </message>
    <message>
        <source>Имя профиля:</source>
        <translation>Profile name:</translation>
    </message>
    <message>
        <source>Профиль %1</source>
        <translation>Profile %1</translation>
    </message>
    <message>
        <source>Переименовать профиль</source>
        <translation>Rename Profile</translation>
    </message>
    <message>
        <source>Удалить профиль «%1»?</source>
        <translation>Delete the profile “%1”?</translation>
    </message>
</context>
<context>
    <name>gui::RecordingDialog</name>
    <message>
        <source>Начать запись</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>Обзор...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source> мс</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>каждый блок</source>
        <translation>every block</translation>
    </message>
    <message>
        <source>Строка файла — последний блок каждого интервала. 0 — каждый принятый блок: по TCP это тысячи строк в секунду.</source>
        <translation>Each row of the file is the last block of its interval. 0: every block received, which over TCP is thousands of rows a second.</translation>
    </message>
    <message>
        <source>Файл:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>Интервал записи:</source>
        <translation>Recording interval:</translation>
    </message>
    <message>
        <source>Файлы CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Файл записи</source>
        <translation>Recording file</translation>
    </message>
    <message>
        <source>Интервал записи: %1</source>
        <translation>Recording interval: %1</translation>
    </message>
</context>
<context>
    <name>gui::RelaySwitches</name>
    <message>
        <source>команда реле не выполнена: нет связи</source>
        <translation>relay command not carried out: no link</translation>
    </message>
    <message>
        <source>Недоступно: нет связи с устройством.</source>
        <translation>Unavailable: no link to the device.</translation>
    </message>
    <message>
        <source>Недоступно: состояние реле ещё не прочитано на этом подключении.</source>
        <translation>Unavailable: the relay state has not been read on this connection yet.</translation>
    </message>
    <message>
        <source>Недоступно: данные устарели, состояние реле неизвестно.</source>
        <translation>Unavailable: the data are stale, the relay state is not known.</translation>
    </message>
    <message>
        <source>Команда отправлена, ждёт подтверждения устройства.</source>
        <translation>Command sent, waiting for the device to confirm it.</translation>
    </message>
</context>
<context>
    <name>gui::ReportDialog</name>
    <message>
        <source>Сервисный отчёт</source>
        <translation>Service report</translation>
    </message>
    <message>
        <source>подстанция, шкаф, присоединение</source>
        <translation>substation, cabinet, feeder</translation>
    </message>
    <message>
        <source>с шильдика устройства</source>
        <translation>from the device&apos;s plate</translation>
    </message>
    <message>
        <source>Обзор...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Объект:</source>
        <translation>Site:</translation>
    </message>
    <message>
        <source>Заводской номер:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>Инженер:</source>
        <translation>Engineer:</translation>
    </message>
    <message>
        <source>Файл (PDF или HTML):</source>
        <translation>File (PDF or HTML):</translation>
    </message>
    <message>
        <source>Отчёт</source>
        <translation>Report</translation>
    </message>
</context>
<context>
    <name>gui::ScanWindow</name>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 мин %2 с</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>чётная (E)</source>
        <translation>even (E)</translation>
    </message>
    <message>
        <source>нечётная (O)</source>
        <translation>odd (O)</translation>
    </message>
    <message>
        <source>нет (N)</source>
        <translation>none (N)</translation>
    </message>
    <message>
        <source>Поиск устройств</source>
        <translation>Find devices</translation>
    </message>
    <message>
        <source>Подключение</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>RTU (последовательный порт)</source>
        <translation>RTU (serial port)</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Обновить</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>порт</source>
        <translation>port</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Параметры линии</source>
        <translation>Line settings</translation>
    </message>
    <message>
        <source>Скорости, бит/с:</source>
        <translation>Baud rates, bit/s:</translation>
    </message>
    <message>
        <source>Чётность:</source>
        <translation>Parity:</translation>
    </message>
    <message>
        <source>Стоповые биты:</source>
        <translation>Stop bits:</translation>
    </message>
    <message>
        <source>Порядок проверки:</source>
        <translation>Order of the search:</translation>
    </message>
    <message>
        <source>Адреса и ожидание</source>
        <translation>Addresses and waiting</translation>
    </message>
    <message>
        <source>Адреса</source>
        <translation>Addresses</translation>
    </message>
    <message>
        <source>остановиться на первом</source>
        <translation>stop at the first</translation>
    </message>
    <message>
        <source> мс</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>Сколько устройство думает, прежде чем ответить; прибавляется ко времени запроса и ответа на линии</source>
        <translation>How long the device takes before it answers; added to the time of the request and the answer on the line</translation>
    </message>
    <message>
        <source>Запас на ответ</source>
        <translation>Turnaround margin</translation>
    </message>
    <message>
        <source>Задержка адаптера USB или шлюза сверх этого: увеличьте, если ответы приходят позже тайм-аута</source>
        <translation>The delay of a USB adapter or a gateway on top of it: raise it when answers come after the time-out</translation>
    </message>
    <message>
        <source>Дополнительная задержка</source>
        <translation>Extra latency</translation>
    </message>
    <message>
        <source>Найдено</source>
        <translation>Found</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Устройство</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Ответ</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>Начать поиск</source>
        <translation>Start search</translation>
    </message>
    <message>
        <source>Подключиться</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Сохранить...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1 (текущие)</source>
        <translation>%1 (current)</translation>
    </message>
    <message>
        <source>Выберите хотя бы одну скорость, чётность и адрес.</source>
        <translation>Choose at least one baud rate, parity and address.</translation>
    </message>
    <message>
        <source>Адресов: %1, параметров линии: %2; поиск займёт не больше %3.</source>
        <translation>Addresses: %1, line settings: %2; the search takes at most %3.</translation>
    </message>
    <message>
        <source>Связь программы приостановлена на время поиска...</source>
        <translation>The program&apos;s link is paused during the search...</translation>
    </message>
    <message>
        <source>Остановить</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>%1, адрес %2 · прошло %3 · осталось не больше %4</source>
        <translation>%1, address %2 · %3 passed · at most %4 left</translation>
    </message>
    <message>
        <source>сомнительно</source>
        <translation>dubious</translation>
    </message>
    <message>
        <source>все</source>
        <translation>all</translation>
    </message>
    <message>
        <source>шлюз</source>
        <translation>gateway</translation>
    </message>
    <message>
        <source>Поиск не удался: %1</source>
        <translation>The search failed: %1</translation>
    </message>
    <message>
        <source>Поиск остановлен через %1; найдено устройств: %2.</source>
        <translation>The search was stopped after %1; devices found: %2.</translation>
    </message>
    <message>
        <source>Устройства не найдены за %1.</source>
        <translation>No device found in %1.</translation>
    </message>
    <message>
        <source>Найдено устройств: %1 за %2. Выберите строку и нажмите «Подключиться».</source>
        <translation>Devices found: %1 in %2. Choose a row and click “Connect”.</translation>
    </message>
    <message>
        <source>Ответов позже тайм-аута: %1 — увеличьте дополнительную задержку и повторите поиск.</source>
        <translation>Answers after the time-out: %1 — raise the extra latency and search again.</translation>
    </message>
    <message>
        <source>Связь программы восстановлена.</source>
        <translation>The program&apos;s link is back.</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Файлы CSV (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>Не удаётся записать файл %1: %2.</source>
        <translation>Cannot write the file %1: %2.</translation>
    </message>
    <message>
        <source>Порт TCP</source>
        <translation>TCP port</translation>
    </message>
    <message>
        <source>Первый адрес</source>
        <translation>First address</translation>
    </message>
    <message>
        <source>Последний адрес</source>
        <translation>Last address</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="obsolete">%1: %2</translation>
    </message>
</context>
<context>
    <name>gui::ServiceReport</name>
    <message>
        <source>Частота</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Активная мощность</source>
        <translation>Active power</translation>
    </message>
    <message>
        <source>Полная мощность</source>
        <translation>Apparent power</translation>
    </message>
    <message>
        <source>Реактивная мощность</source>
        <translation>Reactive power</translation>
    </message>
    <message>
        <source>Дополнительный канал 1</source>
        <translation>Additional channel 1</translation>
    </message>
    <message>
        <source>Дополнительный канал 2</source>
        <translation>Additional channel 2</translation>
    </message>
    <message>
        <source>Код нажатой клавиши</source>
        <translation>Key code</translation>
    </message>
    <message>
        <source>Код транзакции</source>
        <translation>Transaction code</translation>
    </message>
    <message>
        <source>Дискретный выход 1</source>
        <translation>Discrete output 1</translation>
    </message>
    <message>
        <source>Дискретный выход 2</source>
        <translation>Discrete output 2</translation>
    </message>
    <message>
        <source>Чередование фаз определено достоверно</source>
        <translation>Phase sequence determined reliably</translation>
    </message>
    <message>
        <source>Чередование фаз прямое</source>
        <translation>Phase sequence direct</translation>
    </message>
    <message>
        <source>Реле 1</source>
        <translation>Relay 1</translation>
    </message>
    <message>
        <source>Реле 2</source>
        <translation>Relay 2</translation>
    </message>
    <message>
        <source>Калибровка напряжения, фаза A</source>
        <translation>Voltage calibration, phase A</translation>
    </message>
    <message>
        <source>Калибровка напряжения, фаза B</source>
        <translation>Voltage calibration, phase B</translation>
    </message>
    <message>
        <source>Калибровка напряжения, фаза C</source>
        <translation>Voltage calibration, phase C</translation>
    </message>
    <message>
        <source>Калибровка тока, фаза A</source>
        <translation>Current calibration, phase A</translation>
    </message>
    <message>
        <source>Калибровка тока, фаза B</source>
        <translation>Current calibration, phase B</translation>
    </message>
    <message>
        <source>Калибровка тока, фаза C</source>
        <translation>Current calibration, phase C</translation>
    </message>
    <message>
        <source>Фильтр напряжения</source>
        <translation>Voltage filter</translation>
    </message>
    <message>
        <source>Фильтр тока</source>
        <translation>Current filter</translation>
    </message>
    <message>
        <source>Номинал трансформатора тока</source>
        <translation>Current transformer rating</translation>
    </message>
    <message>
        <source>нет данных: устройство ещё не ответило</source>
        <translation type="vanished">no data: the device has not answered yet</translation>
    </message>
    <message>
        <source>Сервисный отчёт RVT-5-2</source>
        <translation>RVT-5-2 service report</translation>
    </message>
    <message>
        <source>Дата и время</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Версия программы</source>
        <translation>Program version</translation>
    </message>
    <message>
        <source>Подключение</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Адрес устройства</source>
        <translation>Device address</translation>
    </message>
    <message>
        <source>Устройство</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Код изделия</source>
        <translation>Product code</translation>
    </message>
    <message>
        <source>Версия протокола</source>
        <translation>Protocol version</translation>
    </message>
    <message>
        <source>Версия ПО</source>
        <translation>Software version</translation>
    </message>
    <message>
        <source>Текущие значения</source>
        <translation>Current values</translation>
    </message>
    <message>
        <source>Фаза A</source>
        <translation>Phase A</translation>
    </message>
    <message>
        <source>Фаза B</source>
        <translation>Phase B</translation>
    </message>
    <message>
        <source>Фаза C</source>
        <translation>Phase C</translation>
    </message>
    <message>
        <source>Напряжение</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>Ток</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>Коды</source>
        <translation>Codes</translation>
    </message>
    <message>
        <source>Дискретные сигналы и реле</source>
        <translation>Discrete signals and relays</translation>
    </message>
    <message>
        <source>да</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>no</translation>
    </message>
    <message>
        <source>Калибровочные параметры</source>
        <translation>Calibration parameters</translation>
    </message>
    <message>
        <source>не прочитаны</source>
        <translation type="vanished">not read</translation>
    </message>
    <message>
        <source>Графики за последние 10 минут</source>
        <translation>Trends over the last 10 minutes</translation>
    </message>
    <message>
        <source>графики</source>
        <translation>trends</translation>
    </message>
    <message>
        <source>файл PDF не создан</source>
        <translation type="vanished">the PDF file was not created</translation>
    </message>
    <message>
        <source>%1 мс</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>Успешных обменов</source>
        <translation>Good exchanges</translation>
    </message>
    <message>
        <source>Ошибок: %1</source>
        <translation>Failures: %1</translation>
    </message>
    <message>
        <source>Обменов в секунду</source>
        <translation>Exchanges per second</translation>
    </message>
    <message>
        <source>Время ответа, последнее</source>
        <translation>Round trip, last</translation>
    </message>
    <message>
        <source>Время ответа, среднее за секунду</source>
        <translation>Round trip, mean over the last second</translation>
    </message>
    <message>
        <source>Последняя ошибка</source>
        <translation>Last error</translation>
    </message>
    <message>
        <source>Связь с момента подключения</source>
        <translation>Link since connecting</translation>
    </message>
    <message>
        <source>документ PDF не построен</source>
        <translation>the PDF document was not completed</translation>
    </message>
    <message>
        <source>нет данных с текущего подключения</source>
        <translation>no data from the present connection</translation>
    </message>
    <message>
        <source>получено %1 с %2</source>
        <translation>received %1 from %2</translation>
    </message>
    <message>
        <source>Калибровка по эталону</source>
        <translation>Calibration against a reference</translation>
    </message>
    <message>
        <source>в этом сеансе не проводилась</source>
        <translation>not done in this session</translation>
    </message>
    <message>
        <source>Проведена</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>Устройство и подключение</source>
        <translation>Device and connection</translation>
    </message>
    <message>
        <source>изделие %1, %2, адрес %3</source>
        <translation>product %1, %2, address %3</translation>
    </message>
    <message>
        <source>Итог</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Допуск</source>
        <translation>Tolerance</translation>
    </message>
    <message>
        <source>%1 % от показания</source>
        <translation>%1 % of reading</translation>
    </message>
    <message>
        <source>Усреднение</source>
        <translation>Averaging</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Резервная копия</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>Протокол</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Канал</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Эталон</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>До</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>Ошибка, %</source>
        <translation>Error, %</translation>
    </message>
    <message>
        <source>Было</source>
        <translation>Old</translation>
    </message>
    <message>
        <source>Стало</source>
        <translation>New</translation>
    </message>
    <message>
        <source>После</source>
        <translation>After</translation>
    </message>
    <message>
        <source>Остаток, %</source>
        <translation>Residual, %</translation>
    </message>
    <message>
        <source>Объект</source>
        <translation>Site</translation>
    </message>
    <message>
        <source>Заводской номер</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>Инженер</source>
        <translation>Engineer</translation>
    </message>
</context>
<context>
    <name>gui::StyleSheetNotice</name>
    <message>
        <source>Таблица стилей не применена: %1</source>
        <translation type="vanished">Style sheet not applied: %1</translation>
    </message>
    <message>
        <source>Таблица стилей %1 не применена: %2. Программа выглядит как обычно; выберите другой файл в настройках.</source>
        <translation>Style sheet %1 not applied: %2. The program keeps its normal look; choose another file in the settings.</translation>
    </message>
    <message>
        <source>Таблица стилей не применена</source>
        <translation>Style sheet not applied</translation>
    </message>
</context>
<context>
    <name>gui::TrafficMonitor</name>
    <message>
        <source>Монитор обмена</source>
        <translation>Traffic monitor</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Очистить</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Все обмены</source>
        <translation>All exchanges</translation>
    </message>
    <message>
        <source>Только ошибки</source>
        <translation>Errors only</translation>
    </message>
    <message>
        <source>Функция 23</source>
        <translation>Function 23</translation>
    </message>
    <message>
        <source>Только калибровка</source>
        <translation>Calibration only</translation>
    </message>
    <message>
        <source>Сохранить...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>Сохранить обмен</source>
        <translation>Save the exchanges</translation>
    </message>
    <message>
        <source>Текстовые файлы (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>Не удаётся записать файл %1.</source>
        <translation type="vanished">Cannot write the file %1.</translation>
    </message>
    <message>
        <source>Не удаётся записать файл %1: %2.</source>
        <translation>Cannot write the file %1: %2.</translation>
    </message>
    <message>
        <source>Таблица хранит последние %1 обменов, а неудачные обмены ещё и отдельно, последние %2: их показывает фильтр «Только ошибки».</source>
        <translation>The table keeps the last %1 exchanges, and the failed ones once more on their own, the last %2: the filter &quot;Errors only&quot; shows those.</translation>
    </message>
    <message>
        <source>Неудачных обменов в памяти: %1</source>
        <translation>Failed exchanges kept: %1</translation>
    </message>
    <message>
        <source>Обменов в памяти: %1</source>
        <translation>Exchanges kept: %1</translation>
    </message>
    <message>
        <source>%1, за %2</source>
        <translation>%1, over %2</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 мин %2 с</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 ч %2 мин</source>
        <translation>%1 h %2 min</translation>
    </message>
</context>
<context>
    <name>gui::TrendHistory</name>
    <message>
        <source>Ua</source>
        <translation>Ua</translation>
    </message>
    <message>
        <source>Ub</source>
        <translation>Ub</translation>
    </message>
    <message>
        <source>Uc</source>
        <translation>Uc</translation>
    </message>
    <message>
        <source>Ia</source>
        <translation>Ia</translation>
    </message>
    <message>
        <source>Ib</source>
        <translation>Ib</translation>
    </message>
    <message>
        <source>Ic</source>
        <translation>Ic</translation>
    </message>
    <message>
        <source>f</source>
        <translation>f</translation>
    </message>
    <message>
        <source>Pа</source>
        <translation>P</translation>
    </message>
    <message>
        <source>Pп</source>
        <translation>S</translation>
    </message>
    <message>
        <source>Pр</source>
        <translation>Q</translation>
    </message>
</context>
<context>
    <name>gui::TrendWindow</name>
    <message>
        <source>1 мин</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 мин</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1 ч</source>
        <translation>1 h</translation>
    </message>
    <message>
        <source>Графики</source>
        <translation>Trends</translation>
    </message>
    <message>
        <source>Щелчок по названию в легенде скрывает или показывает величину. На паузе колесо мыши меняет масштаб, перетаскивание сдвигает.</source>
        <translation>A click on a name in the legend hides or shows the value. While paused, the mouse wheel zooms and dragging pans.</translation>
    </message>
    <message>
        <source>Интервал:</source>
        <translation>Span:</translation>
    </message>
    <message>
        <source>Отрезок времени, который показывают графики</source>
        <translation>The stretch of time the charts show</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Остановить графики, чтобы рассмотреть их: колесо мыши меняет масштаб, перетаскивание сдвигает. Данные собираются и на паузе.</source>
        <translation>Stop the charts to look at them closely: the mouse wheel zooms, dragging pans. Data are still collected while paused.</translation>
    </message>
    <message>
        <source>Весь интервал</source>
        <translation>Whole span</translation>
    </message>
    <message>
        <source>Вернуть масштаб к выбранному интервалу</source>
        <translation>Zoom back out to the chosen span</translation>
    </message>
    <message>
        <source>Мин.</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Макс.</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Среднее</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>Минимум, максимум и среднее каждой показанной величины на видимом отрезке времени</source>
        <translation>Minimum, maximum and mean of each shown value over the visible stretch of time</translation>
    </message>
</context>
<context>
    <name>gui::TypedNumber</name>
    <message>
        <source>Введите число.</source>
        <translation>Enter a number.</translation>
    </message>
    <message>
        <source>«%1» — не число. Введите цифры; десятичный разделитель — точка или запятая.</source>
        <translation>&quot;%1&quot; is no number. Type digits; the decimal separator is a point or a comma.</translation>
    </message>
    <message>
        <source>«%1» — нужно целое число.</source>
        <translation>&quot;%1&quot;: a whole number is needed.</translation>
    </message>
    <message>
        <source>«%1» — не больше %2 знаков после запятой.</source>
        <translation>&quot;%1&quot;: no more than %2 digits after the decimal separator.</translation>
    </message>
    <message>
        <source>«%1» — вне диапазона: допустимо от %2 до %3.</source>
        <translation>&quot;%1&quot; is out of range: %2 to %3 are allowed.</translation>
    </message>
</context>
<context>
    <name>gui::calibration_pages::Measure</name>
    <message>
        <source>Измерение</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>Показания усредняются из блоков, которые программа и так читает; запросов к устройству при этом нет.</source>
        <translation>The readings are averaged from the blocks the program reads anyway; no request goes to the device for them.</translation>
    </message>
    <message>
        <source>Измерить снова</source>
        <translation>Measure again</translation>
    </message>
    <message>
        <source>Чтение параметров калибровки и идентификации устройства…</source>
        <translation>Reading the calibration parameters and the device&apos;s identity…</translation>
    </message>
    <message>
        <source>Усреднение показаний за %1 с…</source>
        <translation>Averaging the readings over %1 s…</translation>
    </message>
    <message>
        <source>Измерение не годится: ничего не записано.</source>
        <translation>The measurement cannot be used: nothing was written.</translation>
    </message>
    <message>
        <source>Измерение отменено.</source>
        <translation>Measurement cancelled.</translation>
    </message>
    <message>
        <source>Измерено.</source>
        <translation>Measured.</translation>
    </message>
</context>
<context>
    <name>gui::calibration_pages::Prepare</name>
    <message>
        <source>Подготовка</source>
        <translation>Preparation</translation>
    </message>
    <message>
        <source>Подайте на входы устройства эталонные напряжение и ток, выберите каналы и введите значения эталона.</source>
        <translation>Apply the reference voltage and current to the device&apos;s inputs, choose the channels and enter the reference values.</translation>
    </message>
    <message>
        <source>Что калибровать</source>
        <translation>What to calibrate</translation>
    </message>
    <message>
        <source>Эталон</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>Одно значение для всех фаз</source>
        <translation>One value for all phases</translation>
    </message>
    <message>
        <source>U, В</source>
        <translation>U, V</translation>
    </message>
    <message>
        <source>I, А</source>
        <translation>I, A</translation>
    </message>
    <message>
        <source>В единицах главного окна: первичные вольты и амперы, с учётом номинала трансформатора тока.</source>
        <translation>In the units of the main window: primary volts and amperes, after the current-transformer rating.</translation>
    </message>
    <message>
        <source>Измерение</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source> с</source>
        <translation> s</translation>
    </message>
    <message>
        <source>Время усреднения</source>
        <translation>Averaging time</translation>
    </message>
    <message>
        <source>Допуск, от показания</source>
        <translation>Tolerance, of reading</translation>
    </message>
    <message>
        <source>Эталон %1, %2: %3</source>
        <translation>Reference %1, %2: %3</translation>
    </message>
    <message>
        <source>U</source>
        <translation>U</translation>
    </message>
    <message>
        <source>I</source>
        <translation>I</translation>
    </message>
    <message>
        <source>все фазы</source>
        <translation>all phases</translation>
    </message>
    <message>
        <source>Время усреднения: %1</source>
        <translation>Averaging time: %1</translation>
    </message>
    <message>
        <source>Допуск: %1</source>
        <translation>Tolerance: %1</translation>
    </message>
</context>
<context>
    <name>gui::calibration_pages::Proposal</name>
    <message>
        <source>Предложение</source>
        <translation>Proposal</translation>
    </message>
    <message>
        <source>Новое значение = старое × эталон ÷ измеренное, с шагом 1&#xa0;%. До нажатия «Записать» на устройстве ничего не меняется.</source>
        <translation>New value = old × reference ÷ measured, in steps of 1&#xa0;%. Nothing changes on the device until &quot;Write&quot; is pressed.</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Канал</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Эталон</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>Измерено</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>Ошибка, %</source>
        <translation>Error, %</translation>
    </message>
    <message>
        <source>Было</source>
        <translation>Old</translation>
    </message>
    <message>
        <source>Станет</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Ожидаемый остаток, %</source>
        <translation>Expected residual, %</translation>
    </message>
    <message>
        <source>Ни один канал не изменится: «Записать» только завершит проход.</source>
        <translation>No channel will change: &quot;Write&quot; only ends the pass.</translation>
    </message>
    <message>
        <source>Будут записаны: %1. Перед записью сохраняется резервная копия параметров.</source>
        <translation>To be written: %1. A backup of the parameters is saved before the write.</translation>
    </message>
</context>
<context>
    <name>gui::calibration_pages::Readings</name>
    <message>
        <source>Показания сейчас</source>
        <translation>Readings now</translation>
    </message>
    <message>
        <source>U</source>
        <translation>U</translation>
    </message>
    <message>
        <source>I</source>
        <translation>I</translation>
    </message>
</context>
<context>
    <name>gui::calibration_pages::Verify</name>
    <message>
        <source>Проверка</source>
        <translation>Verification</translation>
    </message>
    <message>
        <source>Через 1 с после записи показания усредняются снова: итог — по тому, что показывает устройство.</source>
        <translation>1 s after the write the readings are averaged again: the result is what the device shows.</translation>
    </message>
    <message>
        <source>Канал</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Эталон</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>Измерено</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>Было</source>
        <translation>Old</translation>
    </message>
    <message>
        <source>Стало</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Остаток, %</source>
        <translation>Residual, %</translation>
    </message>
    <message>
        <source>Итог</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Сохранить протокол...</source>
        <translation>Save protocol...</translation>
    </message>
    <message>
        <source>Отменить запись</source>
        <translation>Undo write</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>Устройство принимает новые значения…</source>
        <translation>The device takes up the new values…</translation>
    </message>
    <message>
        <source>Проверка: усреднение показаний за %1 с…</source>
        <translation>Verifying: averaging the readings over %1 s…</translation>
    </message>
    <message>
        <source>Протокол: %1</source>
        <translation>Protocol: %1</translation>
    </message>
    <message>
        <source>Сохранить протокол</source>
        <translation>Save protocol</translation>
    </message>
    <message>
        <source>Протокол калибровки (*.json)</source>
        <translation>Calibration protocol (*.json)</translation>
    </message>
    <message>
        <source>Протокол сохранён: %1</source>
        <translation>Protocol saved: %1</translation>
    </message>
    <message>
        <source>Запись отменена: прежние значения записаны и проверены.</source>
        <translation>Write undone: the previous values were written and verified.</translation>
    </message>
    <message>
        <source>Отменить запись не удалось: %1</source>
        <translation>Could not undo the write: %1</translation>
    </message>
</context>
<context>
    <name>gui::calibration_pages::Write</name>
    <message>
        <source>Запись</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>Сначала резервная копия параметров, затем запись и проверка чтением.</source>
        <translation>First a backup of the parameters, then the write and its read-back.</translation>
    </message>
    <message>
        <source>Резервная копия, запись новых значений и проверка чтением…</source>
        <translation>Backup, writing the new values and reading them back…</translation>
    </message>
    <message>
        <source>Запись окончена.</source>
        <translation>Write done.</translation>
    </message>
</context>
<context>
    <name>i18n</name>
    <message>
        <source>Требуется перезагрузка</source>
        <translation>Restart required</translation>
    </message>
    <message>
        <source>Требуется перезапуск приложени. Перезапустить сейчас?</source>
        <translation>The application has to be restarted. Restart now?</translation>
    </message>
</context>
<context>
    <name>modbus::ConnectionProfiles</name>
    <message>
        <source>%1, адрес %2</source>
        <translation>%1, address %2</translation>
    </message>
    <message>
        <source>профиль %1 пропущен: у него нет имени</source>
        <translation>profile %1 left out: it has no name</translation>
    </message>
    <message>
        <source>профиль «%1» пропущен: это имя уже есть</source>
        <translation>profile “%1” left out: the name is taken</translation>
    </message>
    <message>
        <source>профиль «%1» пропущен: ключ %2 отсутствует или неверен</source>
        <translation>profile “%1” left out: the key %2 is missing or wrong</translation>
    </message>
    <message>
        <source>профиля «%1» нет</source>
        <translation>there is no profile “%1”</translation>
    </message>
</context>
<context>
    <name>modbus::Indicator</name>
    <message>
        <source>Обмен с устройством: зелёный — последний обмен удался, красный — не удался, серый — обменов после подключения ещё не было</source>
        <translation>Exchange with the device: green, the last exchange succeeded; red, it failed; grey, no exchange since connecting</translation>
    </message>
</context>
<context>
    <name>modbus::LinkStatistics</name>
    <message>
        <source>успешно</source>
        <translation>good</translation>
    </message>
    <message>
        <source>нет ответа</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>ошибка CRC или кадра</source>
        <translation>CRC or frame error</translation>
    </message>
    <message>
        <source>исключение</source>
        <translation>exception</translation>
    </message>
    <message>
        <source>ошибка соединения</source>
        <translation>connection error</translation>
    </message>
    <message>
        <source>недопустимая функция</source>
        <translation type="vanished">illegal function</translation>
    </message>
    <message>
        <source>недопустимый адрес данных</source>
        <translation type="vanished">illegal data address</translation>
    </message>
    <message>
        <source>недопустимое значение данных</source>
        <translation type="vanished">illegal data value</translation>
    </message>
    <message>
        <source>отказ устройства</source>
        <translation type="vanished">device failure</translation>
    </message>
    <message>
        <source>запрос принят, выполняется</source>
        <translation type="vanished">acknowledged, in progress</translation>
    </message>
    <message>
        <source>устройство занято</source>
        <translation type="vanished">device busy</translation>
    </message>
    <message>
        <source>отрицательное подтверждение</source>
        <translation type="vanished">negative acknowledge</translation>
    </message>
    <message>
        <source>ошибка чётности памяти</source>
        <translation type="vanished">memory parity error</translation>
    </message>
    <message>
        <source>шлюз: путь недоступен</source>
        <translation type="vanished">gateway path unavailable</translation>
    </message>
    <message>
        <source>шлюз: устройство не ответило</source>
        <translation type="vanished">gateway target failed to respond</translation>
    </message>
    <message>
        <source>неизвестное исключение</source>
        <translation type="vanished">unknown exception</translation>
    </message>
    <message>
        <source>неверная контрольная сумма</source>
        <translation type="vanished">invalid CRC</translation>
    </message>
    <message>
        <source>неверные данные в ответе</source>
        <translation type="vanished">invalid data in the answer</translation>
    </message>
    <message>
        <source>неверный код исключения</source>
        <translation type="vanished">invalid exception code</translation>
    </message>
    <message>
        <source>неизвестный код исключения</source>
        <translation type="vanished">unknown exception code</translation>
    </message>
    <message>
        <source>слишком много данных</source>
        <translation type="vanished">too many data</translation>
    </message>
    <message>
        <source>ответ от другого ведомого</source>
        <translation type="vanished">answer from another slave</translation>
    </message>
    <message>
        <source>исключение %1: %2</source>
        <translation type="vanished">exception %1: %2</translation>
    </message>
    <message>
        <source>ошибка соединения: %1</source>
        <translation type="vanished">connection error: %1</translation>
    </message>
    <message>
        <source>Низкая задержка USB: включена</source>
        <translation>USB low latency: on</translation>
    </message>
    <message>
        <source>Низкая задержка USB: порт её не поддерживает</source>
        <translation>USB low latency: not supported by the port</translation>
    </message>
    <message>
        <source>Низкая задержка USB: выключена в настройках (low_latency)</source>
        <translation>USB low latency: off in the settings (low_latency)</translation>
    </message>
    <message>
        <source>Режим RS-485: включён</source>
        <translation>RS-485 mode: on</translation>
    </message>
    <message>
        <source>Режим RS-485: порт его не поддерживает (%1)</source>
        <translation>RS-485 mode: not supported by the port (%1)</translation>
    </message>
</context>
<context>
    <name>modbus::PortIndicator</name>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Подключение: зелёный — связь установлена, красный — её нет. Щелчок открывает настройки связи</source>
        <translation>Connection: green, connected; red, not connected. A click opens the communication settings</translation>
    </message>
    <message>
        <source>адрес %1</source>
        <translation>address %1</translation>
    </message>
    <message>
        <source>Порт в настройках: %1</source>
        <translation>Port in the settings: %1</translation>
    </message>
</context>
<context>
    <name>settings::Dialog</name>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Локализация</source>
        <translation>Localization</translation>
    </message>
    <message>
        <source>Коммуникация</source>
        <translation>Communication</translation>
    </message>
    <message>
        <source>Интерфейс пользователя</source>
        <translation>User interface</translation>
    </message>
    <message>
        <source>Выберите локаль</source>
        <translation>Select language</translation>
    </message>
    <message>
        <source>TCP</source>
        <translation>TCP</translation>
    </message>
    <message>
        <source>Адрес</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>RTU</source>
        <translation>RTU</translation>
    </message>
    <message>
        <source>Адрес подчиненного:</source>
        <translation>Slave address:</translation>
    </message>
    <message>
        <source>Восстанавливать геометрию окон</source>
        <translation>Restore window geometry</translation>
    </message>
    <message>
        <source>The application remembers the position and size of the main windows.</source>
        <translation>The application remembers the position and size of the main windows.</translation>
    </message>
    <message>
        <source>Использовать qss</source>
        <translation>Use a style sheet (QSS)</translation>
    </message>
    <message>
        <source>Обзор...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Выбор файла стилей</source>
        <translation>Select a style sheet file</translation>
    </message>
    <message>
        <source>Style sheet (*.qss)</source>
        <translation>Style sheet (*.qss)</translation>
    </message>
    <message>
        <source>Обновить</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Скорость, бод</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>Чётность</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>Биты данных</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>Стоповые биты</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>Тайм-аут ответа, мс:</source>
        <translation>Response time-out, ms:</translation>
    </message>
    <message>
        <source>Число попыток:</source>
        <translation>Attempts:</translation>
    </message>
    <message>
        <source>Пауза между опросами, мс:</source>
        <translation>Pause between polls, ms:</translation>
    </message>
    <message>
        <source>%1: допустимы значения от %2 до %3.</source>
        <translation>%1: allowed values are %2 to %3.</translation>
    </message>
    <message>
        <source>Адрес TCP не указан.</source>
        <translation>The TCP address is empty.</translation>
    </message>
    <message>
        <source>Порт TCP</source>
        <translation>TCP port</translation>
    </message>
    <message>
        <source>Последовательный порт не указан.</source>
        <translation>The serial port is empty.</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>Адрес подчиненного</source>
        <translation>Slave address</translation>
    </message>
    <message>
        <source>Тайм-аут ответа</source>
        <translation>Response time-out</translation>
    </message>
    <message>
        <source>Число попыток</source>
        <translation>Attempts</translation>
    </message>
    <message>
        <source>Пауза между опросами</source>
        <translation>Pause between polls</translation>
    </message>
    <message>
        <source>Настройки связи</source>
        <translation>Communication settings</translation>
    </message>
    <message>
        <source>нет (N)</source>
        <translation>none (N)</translation>
    </message>
    <message>
        <source>чётность (E)</source>
        <translation>even (E)</translation>
    </message>
    <message>
        <source>нечётность (O)</source>
        <translation>odd (O)</translation>
    </message>
    <message>
        <source>Адрес TCP: %1 — не IPv4-адрес, в нём допустимы числа от 0 до 255.</source>
        <translation>TCP address: %1 is not an IPv4 address, whose numbers run from 0 to 255.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>support::FileRead</name>
    <message>
        <source>это папка</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>это не обычный файл</source>
        <translation>it is not a regular file</translation>
    </message>
    <message>
        <source>файл больше %1 МиБ</source>
        <translation>the file is larger than %1 MiB</translation>
    </message>
</context>
<context>
    <name>support::FileSave</name>
    <message>
        <source>это папка</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>это не файл, не канал и не символьное устройство</source>
        <translation>it is not a file, a pipe or a character device</translation>
    </message>
    <message>
        <source>символическая ссылка ведёт к несуществующему файлу</source>
        <translation>the symbolic link leads to a file that does not exist</translation>
    </message>
    <message>
        <source>папки %1 нет</source>
        <translation>the folder %1 does not exist</translation>
    </message>
    <message>
        <source>%1 не является папкой</source>
        <translation>%1 is not a folder</translation>
    </message>
    <message>
        <source>не указано имя файла</source>
        <translation>no file name given</translation>
    </message>
    <message>
        <source>у канала нет читателя</source>
        <translation>the pipe has no reader</translation>
    </message>
    <message>
        <source>файл заменён во время сохранения</source>
        <translation>the file was replaced while being saved</translation>
    </message>
    <message>
        <source>Не удалось создать папку %1</source>
        <translation>Could not create the folder %1</translation>
    </message>
</context>
<context>
    <name>support::RowFile</name>
    <message>
        <source>%1; файл не удалось обрезать до последней целой строки: %2</source>
        <translation>%1; the file could not be cut back to the last whole row: %2</translation>
    </message>
</context>
</TS>
