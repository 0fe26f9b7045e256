# Tests that bound how late a window answers run with no other test beside them.
set_tests_properties(FormTeleIndiFlood.TheWindowAnswersWithin100MsWhileTheServerFloods PROPERTIES RUN_SERIAL TRUE)

