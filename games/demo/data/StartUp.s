// ひかりの庭 (The Garden of Light): the engine starts here.
@@top
\gvar,int,route,visits
\gvar,img,bg,chr,spark,film
\gvar,msg,mw
\gvar,btn,b_start,b_cont,b_exit,c_left,c_right
\go,@@title,"script\title.s"
