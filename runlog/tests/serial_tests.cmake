# The tests of many recorders at once run alone. They time nothing, but
# beside the whole suite running in parallel (and one database server shared
# by its tests) their lock waits and the server's answers stretch towards
# the limits that the recorders must stay within.
set_tests_properties(
  ConcurrencyTest.FourRecordersOfFiveJobs
  ConcurrencyTest.EightRecordersOfFiveHundredJobs
  server.ConcurrencyTest.EightRecordersOfFiveHundredJobs
  PROPERTIES RUN_SERIAL TRUE)
